#pragma once
// The import flow's role as the import presenter and the column picker see it: the file chooser, the
// column picker and the end of the flow. Main thread only.

#include "kit/transfer/ImportHeaderItem.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace shelvara {

class DocumentPickerDelegate;
class SelectHeaderPresenterDelegate;

class Importing {
public:
    virtual ~Importing() = default;
    // A chooser for one file of any kind; the delegate hears what was picked.
    virtual void showDocumentPicker(const std::shared_ptr<DocumentPickerDelegate>& delegate) = 0;
    virtual void dismissDocumentPicker() = 0;
    // The column picker for one field, over every column of the file, with the current choice marked.
    virtual void showHeaderSelection(ImportHeaderItem item, const QStringList& headers,
                                     const std::optional<QString>& selectedHeader,
                                     const std::shared_ptr<SelectHeaderPresenterDelegate>& delegate) = 0;
    virtual void popHeaderSelection() = 0;
    // The import is done; the flow ends.
    virtual void finish() = 0;
};

} // namespace shelvara

#pragma once
// What the file chooser of a flow reports to the presenter that asked for it: the files picked, or that
// the user cancelled.

#include <QList>
#include <QUrl>

namespace shelvara {

class DocumentPickerDelegate {
public:
    virtual ~DocumentPickerDelegate() = default;
    virtual void didPickDocuments(const QList<QUrl>& urls) = 0;
    virtual void documentPickerWasCancelled() = 0;
};

} // namespace shelvara

/*
 * Turns each call of the role into a forward() with the matching member pointer and the same
 * arguments. A pure virtual method added to Importing needs an override here too, or the class can
 * no longer be instantiated.
 */
#pragma once
// The Importing role as presenters hold it: a weak forwarder to the coordinator (see WeakRole).

#include "app/settings/Importing.h"
#include "app/shell/flow/WeakRole.h"

namespace shelvara {

class WeakImporting : public WeakRole<Importing> {
public:
    using WeakRole::WeakRole;

    void showDocumentPicker(const std::shared_ptr<DocumentPickerDelegate>& delegate) override {
        // The pointer names the virtual method of Importing, so the call lands in the target's own
        // override.
        forward(&Importing::showDocumentPicker, delegate);
    }
    void dismissDocumentPicker() override { forward(&Importing::dismissDocumentPicker); }
    void showHeaderSelection(ImportHeaderItem item, const QStringList& headers,
                             const std::optional<QString>& selectedHeader,
                             const std::shared_ptr<SelectHeaderPresenterDelegate>& delegate) override {
        forward(&Importing::showHeaderSelection, item, headers, selectedHeader, delegate);
    }
    void popHeaderSelection() override { forward(&Importing::popHeaderSelection); }
    void finish() override { forward(&Importing::finish); }
};

} // namespace shelvara

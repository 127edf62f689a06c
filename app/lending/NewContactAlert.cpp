/*
 * Builds the alert and ties its Save button to the caller's handler. The fields are tagged when
 * they are set up and looked up by tag when Save is chosen, so the texts are read at that moment.
 * Whether they are enough for a contact is not checked here; NewContact::make decides that.
 */
#include "app/lending/NewContactAlert.h"

#include "platform/core/Localized.h"

#include <QLineEdit>
#include <QVariant>

namespace shelvara {

using platform::Localized;

namespace {

// The text of the first field with the tag; absent when there is none.
std::optional<QString> textOfField(const std::vector<QLineEdit*>& fields, int tag) {
    // A field without the property reads as tag 0, which is also nameTag, so a further field needs
    // a tag of its own. An empty field still returns a text; only a missing one returns nullopt.
    for (QLineEdit* field : fields)
        if (field && field->property("tag").toInt() == tag)
            return field->text();
    return std::nullopt;
}

} // namespace

std::shared_ptr<platform::AlertController> NewContactAlert::make(NewContact::Handler save) {
    auto alert = platform::ViewController::make<platform::AlertController>(
        Localized::string(QStringLiteral("AddContact")),
        Localized::string(QStringLiteral("InsertNameSurname")), platform::AlertController::Style::alert);
    auto field = [](const char* placeholderKey, int tag) {
        // The closure keeps only the pointer to the key, which stays valid because the callers
        // pass string literals.
        return [placeholderKey, tag](QLineEdit* edit) {
            edit->setPlaceholderText(Localized::string(QLatin1String(placeholderKey)));
            edit->setProperty("tag", tag);
        };
    };
    alert->addTextField(field("InsertName", nameTag));
    alert->addTextField(field("InsertSurname", surnameTag));
    // The handler reads the alert's fields without keeping the alert alive.
    std::weak_ptr<platform::AlertController> weakAlert = alert;
    alert->addAction(platform::AlertAction::make(
        Localized::string(QStringLiteral("Save")), platform::AlertAction::Style::defaultStyle,
        [weakAlert, save = std::move(save)] {
            auto shown = weakAlert.lock();
            if (!shown || !save)
                return;
            const auto fields = shown->textFields();
            save(textOfField(fields, nameTag), textOfField(fields, surnameTag));
        }));
    alert->addAction(platform::AlertAction::make(Localized::string(QStringLiteral("Cancel")),
                                                 platform::AlertAction::Style::cancel));
    // Save was added first and so has index 0; an action inserted before it would shift this.
    alert->setPreferredAction(0);
    return alert;
}

} // namespace shelvara

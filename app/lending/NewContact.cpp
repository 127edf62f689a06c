#include "app/lending/NewContact.h"

#include "platform/core/Uuid.h"

namespace shelvara {

namespace {

// An empty field is stored as the empty text, never as an absent one.
std::optional<QString> typedText(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    return text->isNull() ? QStringLiteral("") : *text;
}

} // namespace

std::optional<Contact> NewContact::make(const std::optional<QString>& name,
                                        const std::optional<QString>& surname) {
    const bool hasName = name && !name->isEmpty();
    const bool hasSurname = surname && !surname->isEmpty();
    if (!hasName && !hasSurname)
        return std::nullopt;
    return Contact(platform::makeUuidString(), typedText(name), typedText(surname), 0);
}

} // namespace shelvara

#pragma once
// The rule for a contact typed into the add-contact alert: the name and the surname are taken as typed (not
// trimmed, so blanks count as typed), a missing field reads as absent, and a contact is made only when at
// least one of the two holds a character. The lending list and the contact picker share it.

#include "kit/model/Contact.h"

#include <QString>
#include <functional>
#include <optional>

namespace shelvara {

class NewContact {
public:
    // What the alert hands back when the user chooses Save: the two texts (absent for a missing field).
    using Handler =
        std::function<void(const std::optional<QString>& name, const std::optional<QString>& surname)>;

    // A new contact with a fresh identifier and no lent book; none when neither text has a character.
    static std::optional<Contact> make(const std::optional<QString>& name,
                                       const std::optional<QString>& surname);
};

} // namespace shelvara

#pragma once
// The stored contact record: a person books are lent to, with the books lent.

#include "kit/persistence/CDRecords.h"
#include "platform/store/FetchRequest.h"

#include <optional>

namespace shelvara {

class CDContact : public CDRecord {
public:
    static const QString entityName; // "CDContact"
    enum Attribute { idKey, nameKey, surnameKey };
    static platform::FetchRequest fetchRequest() { return platform::FetchRequest(entityName); }

    std::optional<QString> name() const { return optionalString(nameKey); }
    void setName(const std::optional<QString>& value) { setOptionalString(nameKey, value); }
    std::optional<QString> surname() const { return optionalString(surnameKey); }
    void setSurname(const std::optional<QString>& value) { setOptionalString(surnameKey, value); }
};

using CDContactPtr = std::shared_ptr<CDContact>;

} // namespace shelvara

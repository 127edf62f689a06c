#pragma once
// The stored writer (author) record: identifier, optional name and surname, and the books it wrote.

#include "kit/persistence/CDRecords.h"
#include "platform/store/FetchRequest.h"

#include <optional>

namespace shelvara {

class CDWriter : public CDRecord {
public:
    static const QString entityName; // "CDWriter"
    enum Attribute { idKey, nameKey, surnameKey };
    static platform::FetchRequest fetchRequest() { return platform::FetchRequest(entityName); }

    std::optional<QString> name() const { return optionalString(nameKey); }
    void setName(const std::optional<QString>& value) { setOptionalString(nameKey, value); }
    std::optional<QString> surname() const { return optionalString(surnameKey); }
    void setSurname(const std::optional<QString>& value) { setOptionalString(surnameKey, value); }

    // Display names, overridable: surname then name, and name then surname; absent parts left out,
    // joined by one space.
    virtual QString completeSurnameName() const;
    virtual QString completeNameSurname() const;
};

using CDWriterPtr = std::shared_ptr<CDWriter>;

} // namespace shelvara

#pragma once
// The stored category record: identifier, name and the books filed under it.

#include "kit/persistence/CDRecords.h"
#include "platform/store/FetchRequest.h"

namespace shelvara {

class CDCategory : public CDRecord {
public:
    static const QString entityName; // "CDCategory"
    enum Attribute { idKey, nameKey };
    static platform::FetchRequest fetchRequest() { return platform::FetchRequest(entityName); }

    QString name() const { return string(nameKey); }
    std::optional<QString> storedName() const { return optionalString(nameKey); }
    void setName(const QString& value) { setValue(nameKey, value); }
};

using CDCategoryPtr = std::shared_ptr<CDCategory>;

} // namespace shelvara

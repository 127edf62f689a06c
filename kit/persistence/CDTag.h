#pragma once
// The stored tag record: identifier, name, colour (through UIColorValueTransformer) and its books.

#include "kit/persistence/CDRecords.h"
#include "platform/store/FetchRequest.h"

#include <QColor>
#include <optional>

namespace shelvara {

class CDTag : public CDRecord {
public:
    static const QString entityName; // "CDTag"
    enum Attribute { idKey, nameKey, colorKey };
    static platform::FetchRequest fetchRequest() { return platform::FetchRequest(entityName); }

    QString name() const { return string(nameKey); }
    void setName(const QString& value) { setValue(nameKey, value); }
    // Absent when none is stored or the stored bytes are no colour.
    std::optional<QColor> color() const;
    void setColor(const std::optional<QColor>& value);
};

using CDTagPtr = std::shared_ptr<CDTag>;

} // namespace shelvara

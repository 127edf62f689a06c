#pragma once
// The stored series record: identifier, name and its books (each book belongs to at most one series).

#include "kit/persistence/CDRecords.h"
#include "platform/store/FetchRequest.h"

namespace shelvara {

class CDSeries : public CDRecord {
public:
    static const QString entityName; // "CDSeries"
    enum Attribute { idKey, nameKey };
    static platform::FetchRequest fetchRequest() { return platform::FetchRequest(entityName); }
    // The series that marks a book which left its series.
    static const QString placeholderId;   // "NULL_SERIES"
    static const QString placeholderName; // "NULL"

    QString name() const { return string(nameKey); }
    void setName(const QString& value) { setValue(nameKey, value); }
    bool isPlaceholder() const { return id() == placeholderId; }
};

using CDSeriesPtr = std::shared_ptr<CDSeries>;

} // namespace shelvara

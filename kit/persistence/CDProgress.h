#pragma once
// The stored reading record: on a date the reader read a book (named by its identifier only, without a
// relationship) from a start page to an end page.

#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"

#include <QDateTime>

namespace shelvara {

class CDProgress : public platform::ManagedObject {
public:
    static const QString entityName; // "CDProgress"
    enum Attribute { idKey, bookIdKey, dateKey, startReadPagesKey, endReadPagesKey };
    static platform::FetchRequest fetchRequest() { return platform::FetchRequest(entityName); }

    QString id() const { return string(idKey); }
    void setId(const QString& value) { setValue(idKey, value); }
    QString bookId() const { return string(bookIdKey); }
    void setBookId(const QString& value) { setValue(bookIdKey, value); }
    QDateTime date() const { return optionalDate(dateKey).value_or(QDateTime()); }
    void setDate(const QDateTime& value) { setOptionalDate(dateKey, value); }
    double startReadPages() const { return real(startReadPagesKey); }
    void setStartReadPages(double value) { setValue(startReadPagesKey, value); }
    double endReadPages() const { return real(endReadPagesKey); }
    void setEndReadPages(double value) { setValue(endReadPagesKey, value); }
};

using CDProgressPtr = std::shared_ptr<CDProgress>;

} // namespace shelvara

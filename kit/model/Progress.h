#pragma once
// One reading record of a book: the pages read from and to on a date. It names its book by identifier only.

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <functional>

namespace shelvara {

class CDProgress; // the stored reading record, defined by the persistence layer

class Progress {
public:
    Progress(QString id, QString bookId, QDateTime date, double startReadPages, double endReadPages);
    // From a stored reading record, every attribute unchanged (defined by the persistence layer).
    explicit Progress(const CDProgress& progress);

    const QString& id() const { return m_id; }
    void setId(QString id) { m_id = std::move(id); }
    const QString& bookId() const { return m_bookId; }
    void setBookId(QString bookId) { m_bookId = std::move(bookId); }
    const QDateTime& date() const { return m_date; }
    void setDate(QDateTime date) { m_date = std::move(date); }
    double startReadPages() const { return m_startReadPages; }
    void setStartReadPages(double pages) { m_startReadPages = pages; }
    double endReadPages() const { return m_endReadPages; }
    void setEndReadPages(double pages) { m_endReadPages = pages; }

    bool operator==(const Progress& other) const;

private:
    QString m_id;
    QString m_bookId;
    QDateTime m_date;
    double m_startReadPages = 0;
    double m_endReadPages = 0;
};

size_t qHash(const Progress& progress, size_t seed = 0);

} // namespace shelvara

template <> struct std::hash<shelvara::Progress> {
    size_t operator()(const shelvara::Progress& value) const { return shelvara::qHash(value); }
};

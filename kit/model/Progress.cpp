/*
 * Builds, compares and hashes reading records by value. Equality and hash cover the same five
 * fields; a field that equality ignores must stay out of the hash, since equal records have to
 * hash alike.
 */
#include "kit/model/Progress.h"

#include "kit/model/Hasher.h"

namespace shelvara {

Progress::Progress(QString id, QString bookId, QDateTime date, double startReadPages, double endReadPages)
    : m_id(std::move(id)), m_bookId(std::move(bookId)), m_date(std::move(date)),
      m_startReadPages(startReadPages), m_endReadPages(endReadPages) {}

bool Progress::operator==(const Progress& other) const {
    // QDateTime compares moments, so 12:00 UTC equals 13:00 at UTC+1.
    return textEquals(m_id, other.m_id) && textEquals(m_bookId, other.m_bookId) && m_date == other.m_date &&
           m_startReadPages == other.m_startReadPages && m_endReadPages == other.m_endReadPages;
}

size_t qHash(const Progress& progress, size_t seed) {
    return Hasher(seed)
        .add(progress.id())
        .add(progress.bookId())
        .add(progress.date())
        .add(progress.startReadPages())
        .add(progress.endReadPages())
        .result();
}

} // namespace shelvara

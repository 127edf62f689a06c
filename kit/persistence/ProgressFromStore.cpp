// Progress built from its stored reading record, every attribute unchanged.

#include "kit/model/Progress.h"
#include "kit/persistence/CDProgress.h"

namespace shelvara {

Progress::Progress(const CDProgress& progress)
    : m_id(progress.id()), m_bookId(progress.bookId()), m_date(progress.date()),
      m_startReadPages(progress.startReadPages()), m_endReadPages(progress.endReadPages()) {}

} // namespace shelvara

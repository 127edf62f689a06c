#pragma once
// The statistics screen's figures counted by the store: two aggregate queries over the few columns they
// need (state, read status and the legacy read flag, end date) of the books of the library and the
// wishlist, and the books finished at each moment sorted into the months of the reader's time zone, with no
// object made for any book. The values are read as a stored book reads them, so the figures are those
// StatisticsTally::count gives for the same books.

#include "kit/persistence/StatisticsTally.h"
#include "platform/core/Error.h"
#include "platform/store/SqlValue.h"

#include <QTimeZone>
#include <utility>
#include <vector>

namespace platform {
class ManagedObjectContext;
}

namespace shelvara {

class BookStatisticsQuery {
public:
    // A number of books finished at one moment (milliseconds since the epoch, UTC).
    using Moment = std::pair<qint64, qsizetype>;

    // The figures of the stored books of the library and the wishlist, but for those with the keys `apart`
    // (counted by the caller). On the context's queue.
    static platform::Result<StatisticsTally> count(platform::ManagedObjectContext& context,
                                                   const QTimeZone& timeZone,
                                                   const std::vector<qint64>& apart);

    // A condition on the books (alias t0): their key is one of the keys, or none of them.
    static platform::SqlTerm keysCondition(const std::vector<qint64>& keys, bool among);

    // Adds the books finished at the moments (in ascending order) to the months they fall in, in the time
    // zone. The zone is asked once per run of moments in one month at one offset from UTC, not per moment.
    static void addFinished(StatisticsTally& tally, const std::vector<Moment>& moments,
                            const QTimeZone& timeZone);
};

} // namespace shelvara

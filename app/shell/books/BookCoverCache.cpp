/*
 * Answers requests for covers from a hash and fills the gaps by loading on a worker queue. A miss
 * in cover() or prefetch() goes to load(), which notes the request in m_pending; the answer hops
 * to the main queue, where store() keeps the picture and coverLoaded is emitted. The hashes and
 * the recency list have no lock, so the methods belong on the main thread, while the cancel flag
 * is atomic because a worker reads it too.
 */
#include "app/shell/books/BookCoverCache.h"

#include "platform/dispatch/DispatchQueue.h"

namespace shelvara {

BookCoverCache::BookCoverCache(int capacity, QObject* parent)
    : QObject(parent), m_capacity(std::max(1, capacity)) {}

BookCoverCache::~BookCoverCache() {
    cancelAllLoads();
}

QString BookCoverCache::key(const Book& book, const QSize& size) {
    return book.id + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x') +
           QString::number(size.height());
}

bool BookCoverCache::showsCurrentCover(const Entry& entry, const Book& book) {
    return entry.title == book.title && entry.thumbnailUrl == book.thumbnailRemoteImageUrl &&
           entry.localImage == book.localImage();
}

std::optional<QImage> BookCoverCache::cover(const Book& book, const QSize& size) {
    const QString cacheKey = key(book, size);
    auto found = m_entries.find(cacheKey);
    if (found != m_entries.end() && showsCurrentCover(*found, book)) {
        // Splicing moves the node without invalidating the iterator kept in the entry, so
        // found->recency still points at this key in its new place at the end.
        m_recency.splice(m_recency.end(), m_recency, found->recency);
        return found->image;
    }
    load(book, size, cacheKey);
    // A cover that changed is still shown until the new one arrives.
    if (found != m_entries.end())
        return found->image;
    return std::nullopt;
}

std::optional<QImage> BookCoverCache::fittedCover(const Book& book, const QSize& size,
                                                  const QSize& boxPixels) {
    const QString cacheKey = key(book, size);
    if (!cover(book, size))
        return std::nullopt;
    // The entry exists because cover() answered with a picture, though perhaps an outdated one.
    // store() replaces the whole entry, so a new cover comes with an empty fitted picture and is
    // scaled afresh.
    Entry& entry = m_entries[cacheKey];
    if (entry.fittedFor != boxPixels || entry.fitted.isNull()) {
        entry.fitted = entry.image.scaled(boxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        entry.fittedFor = boxPixels;
    }
    return entry.fitted;
}

void BookCoverCache::prefetch(const Book& book, const QSize& size) {
    const QString cacheKey = key(book, size);
    auto found = m_entries.constFind(cacheKey);
    if (found != m_entries.cend() && showsCurrentCover(*found, book))
        return;
    load(book, size, cacheKey);
}

void BookCoverCache::load(const Book& book, const QSize& size, const QString& cacheKey) {
    if (m_pending.contains(cacheKey))
        return;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_pending.insert(cacheKey, Pending{book, cancelled});
    std::weak_ptr<bool> alive = m_alive;
    auto finish = [this, alive, cacheKey, cancelled](platform::Result<std::pair<Book, QImage>> result) {
        platform::DispatchQueue::main().async([this, alive, cacheKey, cancelled, result] {
            // The cache may be gone by the time this runs. m_alive dies with it, so no member may
            // be touched before this check.
            if (!alive.lock())
                return;
            // A load that was cancelled and started again under the same key has a new flag.
            // Comparing the flags keeps the late answer of the first load from erasing the entry
            // of the second.
            auto pending = m_pending.find(cacheKey);
            if (pending != m_pending.end() && pending->cancelled == cancelled)
                m_pending.erase(pending);
            if (cancelled->load() || !result || result->second.isNull())
                return;
            store(cacheKey, result->first, result->second);
            emit coverLoaded(result->first.id);
        });
    };
    // Everything, a cached remote picture included, is decoded and scaled on a worker thread.
    platform::DispatchQueue::global(platform::QualityOfService::userInitiated)
        .async([book, size, cancelled, finish] {
            if (cancelled->load()) {
                finish(platform::fail(platform::Error::generic(QStringLiteral("cancelled"))));
                return;
            }
            const QSizeF points(size);
            book.getThumbnailImageOrPlaceholder(points, QRectF(QPointF(0, 0), points), finish);
        });
}

void BookCoverCache::store(const QString& cacheKey, const Book& book, const QImage& image) {
    auto found = m_entries.find(cacheKey);
    if (found != m_entries.end()) {
        m_recency.erase(found->recency);
        m_entries.erase(found);
    }
    m_recency.push_back(cacheKey);
    Entry entry{image,
                QImage(),
                QSize(),
                book.title,
                book.thumbnailRemoteImageUrl,
                book.localImage(),
                std::prev(m_recency.end())};
    m_entries.insert(cacheKey, std::move(entry));
    // The new key is last in m_recency and the capacity is at least 1, so the cover just stored is
    // not the one dropped. With a capacity of 2 and A, B kept, storing C drops A.
    while (int(m_entries.size()) > m_capacity) {
        m_entries.remove(m_recency.front());
        m_recency.pop_front();
    }
}

void BookCoverCache::cancelLoadsExcept(const QSet<QString>& bookIds) {
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (bookIds.contains(it->book.id)) {
            ++it;
            continue;
        }
        it->cancelled->store(true);
        it->book.cancelGetThumbnailImage();
        it = m_pending.erase(it);
    }
}

void BookCoverCache::clear() {
    m_entries.clear();
    m_recency.clear();
}

void BookCoverCache::cancelAllLoads() {
    cancelLoadsExcept({});
}

} // namespace shelvara

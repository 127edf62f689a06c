#pragma once
// The covers of the book cells, ready to draw: each is made off the GUI thread (the stored picture
// decoded, the remote thumbnail loaded through the book's image repository, or the generated placeholder
// cover) at the size a cell shows it, and kept in a bounded cache, most recently used last. Painting only
// ever draws what is cached; a missing cover is requested and drawn as soon as it arrives.

#include "kit/model/Book.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <atomic>
#include <list>
#include <memory>
#include <optional>

namespace shelvara {

class BookCoverCache : public QObject {
    Q_OBJECT
public:
    explicit BookCoverCache(int capacity = 600, QObject* parent = nullptr);
    ~BookCoverCache() override;

    // The book's cover at that size (points) when it is cached and still shows the book's current cover;
    // otherwise starts loading it and answers nothing.
    std::optional<QImage> cover(const Book& book, const QSize& size);
    // The same, fitted (aspect kept) into a box of that many device pixels; the fitted picture is made once
    // and kept with the cover, so that drawing while scrolling never scales.
    std::optional<QImage> fittedCover(const Book& book, const QSize& size, const QSize& boxPixels);
    // Starts loading the cover unless it is cached or on its way.
    void prefetch(const Book& book, const QSize& size);
    // Stops the loads of books other than these (their pictures are no longer wanted soon).
    void cancelLoadsExcept(const QSet<QString>& bookIds);
    void cancelAllLoads();
    // Forgets every cover (the loads on their way still arrive).
    void clear();
    int pendingLoads() const { return int(m_pending.size()); }
    int cachedCount() const { return int(m_entries.size()); }
    int capacity() const { return m_capacity; }

signals:
    // A cover arrived for the book with this identifier.
    void coverLoaded(const QString& bookId);

private:
    struct Entry {
        QImage image;
        QImage fitted;
        QSize fittedFor;
        // What the cover was made from, to notice a book whose cover changed.
        std::optional<QString> title;
        std::optional<QString> thumbnailUrl;
        std::optional<QByteArray> localImage;
        std::list<QString>::iterator recency;
    };
    struct Pending {
        Book book;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    static QString key(const Book& book, const QSize& size);
    static bool showsCurrentCover(const Entry& entry, const Book& book);
    void load(const Book& book, const QSize& size, const QString& cacheKey);
    void store(const QString& cacheKey, const Book& book, const QImage& image);

    int m_capacity;
    QHash<QString, Entry> m_entries;
    std::list<QString> m_recency;
    QHash<QString, Pending> m_pending;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace shelvara

#pragma once
// The in-memory cache of downloaded pictures, keyed by the address text exactly as callers wrote it (two
// spellings of one address are two entries). Shared by the image repositories of a program; safe on any
// thread. The oldest pictures give way when the total size passes the limit.

#include <QCache>
#include <QImage>
#include <QString>
#include <mutex>
#include <optional>

namespace shelvara {

class ImageCache {
public:
    // The limit counts decoded pixel bytes.
    explicit ImageCache(qint64 maximumBytes = 128LL * 1024 * 1024);

    std::optional<QImage> object(const QString& key) const;
    void setObject(const QImage& image, const QString& key);
    void removeAllObjects();
    qsizetype count() const;

private:
    mutable std::mutex m_mutex;
    // Costs in KiB, so that large limits fit the cache's integer costs.
    QCache<QString, QImage> m_cache;
};

} // namespace shelvara

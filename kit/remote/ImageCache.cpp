#include "kit/remote/ImageCache.h"

#include <algorithm>

namespace shelvara {

ImageCache::ImageCache(qint64 maximumBytes) : m_cache(std::max<qint64>(1, maximumBytes / 1024)) {}

std::optional<QImage> ImageCache::object(const QString& key) const {
    std::lock_guard lock(m_mutex);
    // QCache::object marks the entry as recently used, which is a change; the const view would not.
    const QImage* image = const_cast<QCache<QString, QImage>&>(m_cache).object(key);
    if (!image)
        return std::nullopt;
    return *image;
}

void ImageCache::setObject(const QImage& image, const QString& key) {
    if (image.isNull())
        return;
    std::lock_guard lock(m_mutex);
    m_cache.insert(key, new QImage(image), std::max<qint64>(1, image.sizeInBytes() / 1024));
}

void ImageCache::removeAllObjects() {
    std::lock_guard lock(m_mutex);
    m_cache.clear();
}

qsizetype ImageCache::count() const {
    std::lock_guard lock(m_mutex);
    return m_cache.count();
}

} // namespace shelvara

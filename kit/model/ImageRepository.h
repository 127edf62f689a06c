#pragma once
// Loading pictures by address, and cancelling a running load. Books hold one shared instance and use it for
// their remote covers; the online catalogue lookup provides the implementations (cache over network).

#include "platform/core/Error.h"

#include <QImage>
#include <QString>
#include <functional>

namespace shelvara {

class ImageRepository {
public:
    using Completion = std::function<void(platform::Result<QImage>)>;

    virtual ~ImageRepository() = default;

    // Loads the picture at the address; the completion runs exactly once, on whatever thread the
    // implementation answers (possibly the calling one).
    virtual void get(const QString& url, Completion completion) = 0;
    // Cancels the running load of that address, if any; its pending completion then reports a failure.
    virtual void cancel(const QString& url) = 0;
};

} // namespace shelvara

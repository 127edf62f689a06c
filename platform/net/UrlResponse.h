#pragma once
// The HTTP answer of a finished request: the final address (after redirects), the status and the headers.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

namespace platform {

struct UrlResponse {
    QUrl url;
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;

    // The first header of that name (compared without case), or an empty array.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
};

} // namespace platform

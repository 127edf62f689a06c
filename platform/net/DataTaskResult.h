#pragma once
// What a data task hands its completion: the body and the HTTP answer when the server answered (whatever
// the status), or the error when the transfer failed. An HTTP error status is an answer, not an error.

#include "platform/core/Error.h"
#include "platform/net/UrlResponse.h"

#include <QByteArray>
#include <optional>

namespace platform {

struct DataTaskResult {
    // The body as received (possibly empty); absent when the transfer failed.
    std::optional<QByteArray> data;
    // Absent when no complete answer arrived.
    std::optional<UrlResponse> response;
    // Set exactly when the transfer failed (then data and response are absent).
    std::optional<Error> error;

    static DataTaskResult failure(Error failure) {
        DataTaskResult result;
        result.error = std::move(failure);
        return result;
    }

    int statusCode() const { return response ? response->statusCode : 0; }
};

} // namespace platform

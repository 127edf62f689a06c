// Waits for a service's completion while running the event loop (some answers come on the main queue), and
// ends the benchmark at once when the work fails.
#pragma once

#include "platform/core/Error.h"

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <future>

class BenchAwait {
public:
    template <class T>
    static T result(const std::function<void(std::function<void(platform::Result<T>)>)>& start) {
        std::promise<platform::Result<T>> promise;
        auto future = promise.get_future();
        start([&promise](platform::Result<T> result) { promise.set_value(std::move(result)); });
        while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            future.wait_for(std::chrono::milliseconds(1));
        }
        auto result = future.get();
        if (!result)
            qFatal("benchmark operation failed: %s", qPrintable(result.error().description()));
        return *result;
    }
};

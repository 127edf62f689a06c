#pragma once
// How a presenter takes in an answer that a repository gave on a background queue: the work runs on the
// main queue with the presenter, and not at all when the presenter is gone by then.

#include "platform/dispatch/DispatchQueue.h"

#include <memory>

namespace shelvara {

template <class Presenter, class Work> void onMain(std::weak_ptr<Presenter> weak, Work work) {
    platform::DispatchQueue::main().async([weak = std::move(weak), work = std::move(work)]() mutable {
        if (auto self = weak.lock())
            work(*self);
    });
}

} // namespace shelvara

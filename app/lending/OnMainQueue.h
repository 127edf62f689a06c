#pragma once
// Hands work to the main queue for an object held weakly: the work runs there with the object, or not at
// all when the object is gone by then. The lending presenters move every store answer this way.

#include "platform/dispatch/DispatchQueue.h"

#include <memory>

namespace shelvara {

template <class Self, class Work> void onMainQueue(std::weak_ptr<Self> weak, Work work) {
    platform::DispatchQueue::main().async([weak = std::move(weak), work = std::move(work)]() mutable {
        if (auto self = weak.lock())
            work(*self);
    });
}

} // namespace shelvara

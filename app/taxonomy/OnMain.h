#pragma once
// How the presenters of this area take a repository answer: the work runs on the main queue, with the
// presenter, and only while the presenter still exists.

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

#pragma once
// How a presenter takes in an answer that a repository gave on a background queue: the work runs on the
// main queue with the presenter, and not at all when the presenter is gone by then (or `gone` runs instead,
// for work whose caller waits for an answer either way). A presenter that must stay until the work has run
// hands itself strongly.

#include "platform/dispatch/DispatchQueue.h"

#include <memory>

namespace shelvara {

template <class Presenter, class Work> void onMain(std::weak_ptr<Presenter> weak, Work work) {
    platform::DispatchQueue::main().async([weak = std::move(weak), work = std::move(work)]() mutable {
        if (auto self = weak.lock())
            work(*self);
    });
}

template <class Presenter, class Work, class Gone>
void onMain(std::weak_ptr<Presenter> weak, Work work, Gone gone) {
    platform::DispatchQueue::main().async(
        [weak = std::move(weak), work = std::move(work), gone = std::move(gone)]() mutable {
            if (auto self = weak.lock())
                work(*self);
            else
                gone();
        });
}

template <class Presenter, class Work> void onMain(std::shared_ptr<Presenter> self, Work work) {
    platform::DispatchQueue::main().async(
        [self = std::move(self), work = std::move(work)]() mutable { work(*self); });
}

} // namespace shelvara

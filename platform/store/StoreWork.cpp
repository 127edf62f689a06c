#include "platform/store/StoreWork.h"

#include <climits>
#include <unistd.h>

namespace platform {

namespace {

// The count once work is held back: far below zero, so that the work that begins after still counts below.
constexpr int heldBack = INT_MIN / 2;

} // namespace

std::atomic<int> StoreWork::s_underWay{0};

bool StoreWork::underWay() {
    return s_underWay.load() > 0;
}

bool StoreWork::holdBackUnlessUnderWay() {
    int none = 0;
    return s_underWay.compare_exchange_strong(none, heldBack) || none < 0;
}

void StoreWork::began() {
    if (s_underWay.fetch_add(1) >= 0)
        return;
    // Held back: the process ends in a moment, before this work writes anything.
    for (;;)
        ::pause();
}

void StoreWork::ended() {
    s_underWay.fetch_sub(1);
}

} // namespace platform

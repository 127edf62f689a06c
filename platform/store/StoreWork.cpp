#include "platform/store/StoreWork.h"

namespace platform {

std::atomic<int> StoreWork::s_underWay{0};

bool StoreWork::underWay() {
    return s_underWay.load() > 0;
}

void StoreWork::began() {
    s_underWay.fetch_add(1);
}

void StoreWork::ended() {
    s_underWay.fetch_sub(1);
}

} // namespace platform

// The libFuzzer entry of one fuzz target, chosen when it is built (SHELVARA_FUZZ_TARGET names it).

#include "../FuzzTargets.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::Target* const target = [] {
        const fuzz::Target* found = fuzz::target(SHELVARA_FUZZ_TARGET);
        if (!found) {
            std::fprintf(stderr, "no fuzz target named %s\n", SHELVARA_FUZZ_TARGET);
            std::abort();
        }
        return found;
    }();
    target->run(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}

/*
 * Keeps a fixed table of atomic name pointers in which running work marks itself. A scope claims a
 * free slot on construction and clears it on destruction; when the table is full it only raises a
 * counter. The description reads both without stopping the working threads, so it is a picture of
 * a moment that may already have passed.
 */
#include "platform/core/LongWork.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// More than the program ever runs at once; work beyond them is counted without its name.
constexpr int slotCount = 64;
std::atomic<const char*> named[slotCount];
std::atomic<int> unnamed{0};

} // namespace

LongWork::Scope::Scope(const char* name) : m_slot(-1) {
    for (int slot = 0; slot < slotCount; ++slot) {
        // Set anew for each slot, since a failed exchange writes the name it found there into it.
        const char* empty = nullptr;
        if (named[slot].compare_exchange_strong(empty, name)) {
            m_slot = slot;
            return;
        }
    }
    unnamed.fetch_add(1);
}

LongWork::Scope::~Scope() {
    if (m_slot >= 0)
        named[m_slot].store(nullptr);
    else
        unnamed.fetch_sub(1);
}

std::size_t LongWork::describe(char* text, std::size_t size) {
    if (size == 0)
        return 0;
    text[0] = '\0';
    // A copy, so that each name is counted once even while scopes come and go.
    const char* names[slotCount];
    for (int slot = 0; slot < slotCount; ++slot)
        names[slot] = named[slot].load();
    std::size_t length = 0;
    const auto append = [&](const char* piece) {
        // One byte stays kept for the NUL: with size 8, "the import" is cut to "the imp" and 7 is
        // returned.
        const std::size_t left = size - 1 - length;
        const std::size_t taken = std::min(std::strlen(piece), left);
        std::memcpy(text + length, piece, taken);
        length += taken;
        text[length] = '\0';
    };
    for (int slot = 0; slot < slotCount; ++slot) {
        if (!names[slot])
            continue;
        bool seen = false;
        int count = 0;
        for (int other = 0; other < slotCount; ++other)
            if (names[other] && std::strcmp(names[other], names[slot]) == 0) {
                // A name is written at its first slot only: for equal names in slots 0 and 2, slot
                // 2 finds slot 0 and is skipped.
                seen = seen || other < slot;
                ++count;
            }
        if (seen)
            continue;
        if (length > 0)
            append(", ");
        append(names[slot]);
        if (count > 1) {
            char times[24];
            std::snprintf(times, sizeof times, " (%d)", count);
            append(times);
        }
    }
    if (const int more = unnamed.load(); more > 0) {
        char rest[48];
        std::snprintf(rest, sizeof rest, "%s%d more", length > 0 ? ", " : "", more);
        append(rest);
    }
    return length;
}

} // namespace platform

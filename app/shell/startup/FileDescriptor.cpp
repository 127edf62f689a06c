/*
 * Takes over and closes owned descriptors, setting a field to -1 whenever its descriptor leaves
 * it.
 */
#include "app/shell/startup/FileDescriptor.h"

#include <cerrno>
#include <unistd.h>

namespace shelvara {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        reset();
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

void FileDescriptor::reset() {
    if (m_descriptor < 0)
        return;
    // close may change errno, which a caller on a failure path may still have to read.
    const int error = errno;
    ::close(std::exchange(m_descriptor, -1));
    errno = error;
}

} // namespace shelvara

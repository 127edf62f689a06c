// Loaded into a program under test ahead of the C library (LD_PRELOAD): holds each close of an inotify
// descriptor, on whichever thread, until the file that SHELVARA_TEST_HOLD_WATCH_CLOSE names exists (a minute
// at most), saying first on standard error "holding a watch's close on the main thread" (or "on another
// thread"). It stands for the kernel's teardown of a program's watches of files, which waits there for the
// system to free what they held (seconds on a busy machine): a test sees what the program has let go of
// meanwhile, and whether it still runs. The program carries no hook of its own.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

namespace {

bool isWatch(int descriptor) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[64];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    return std::strcmp(target, "anon_inode:inotify") == 0;
}

void say(const char* line) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, std::strlen(line));
}

} // namespace

extern "C" int close(int descriptor) {
    using Close = int (*)(int);
    static const auto real = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "close"));
    const char* released = std::getenv("SHELVARA_TEST_HOLD_WATCH_CLOSE");
    if (released && *released && isWatch(descriptor)) {
        const int saved = errno;
        say(::gettid() == ::getpid() ? "holding a watch's close on the main thread\n"
                                     : "holding a watch's close on another thread\n");
        const timespec pause{0, 10'000'000};
        for (int waited = 0; ::access(released, F_OK) != 0 && waited < 60000; waited += 10)
            ::nanosleep(&pause, nullptr);
        errno = saved;
    }
    return real(descriptor);
}

// Starts the Shelvara application: holds back the requests to end (SIGTERM, SIGINT, SIGHUP) and runs the
// program in its place. The system takes a good while to load the program's libraries (a fifth of a second
// or more on a busy machine) before any code of the program runs; a request held back meanwhile stays
// pending through the exec, and the program hears it as soon as it can listen (its first code), so that a
// start asked to end in its first moments ends with status 0, touching nothing, instead of being killed. This
// launcher loads no library of its own (it is linked statically, without the sanitizers even in a
// sanitized build) and is under way within a moment of its start.

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#if defined(SHELVARA_LAUNCH_ENTRY) && defined(__x86_64__)
// The process's first instruction, before the C library readies itself (which, its pages read in from disk
// on a busy machine, can take milliseconds): holds the requests back (rt_sigprocmask(SIG_BLOCK, {SIGHUP,
// SIGINT, SIGTERM})), then goes on to the usual start. The registers the start reads are as the system left
// them (%rdx, the exit function, is zero for a program without a loader), and the stack is untouched.
asm(R"(
    .text
    .globl shelvara_launch_entry
    .type shelvara_launch_entry, @function
shelvara_launch_entry:
    movl $14, %eax
    xorl %edi, %edi
    leaq shelvara_launch_requests(%rip), %rsi
    xorl %edx, %edx
    movl $8, %r10d
    syscall
    xorl %edx, %edx
    jmp _start
    .size shelvara_launch_entry, .-shelvara_launch_entry
    .section .rodata
    .balign 8
shelvara_launch_requests:
    .quad (1 << (1 - 1)) | (1 << (2 - 1)) | (1 << (15 - 1))
    .text
)");
#endif

namespace {

// The launcher's own file as a shell found it, for a system without /proc (some containers): the path it was
// started by when that holds a slash, else the first file of that name that PATH offers (an empty entry is
// the current folder; without PATH, the system's default search path). Nothing but system calls, into
// `found`; false when there is none.
bool launcherFromItsName(const char* name, char (&found)[PATH_MAX]) {
    if (!name || !*name)
        return false;
    if (std::strchr(name, '/'))
        return std::snprintf(found, sizeof found, "%s", name) < int(sizeof found);
    const char* path = std::getenv("PATH");
    if (!path)
        path = "/bin:/usr/bin";
    for (const char* entry = path;; ++entry) {
        const char* end = std::strchr(entry, ':');
        const int length = int(end ? end - entry : std::strlen(entry));
        const int written = length == 0 ? std::snprintf(found, sizeof found, "%s", name)
                                        : std::snprintf(found, sizeof found, "%.*s/%s", length, entry, name);
        struct stat file {};
        if (written > 0 && written < int(sizeof found) && ::stat(found, &file) == 0 &&
            S_ISREG(file.st_mode) && ::access(found, X_OK) == 0)
            return true;
        if (!end)
            return false;
        entry = end;
    }
}

// The folder of this launcher's real file (links resolved) into `folder`; false when it cannot be told (errno
// says why).
bool launcherFolder(const char* name, char (&folder)[PATH_MAX]) {
    ssize_t length = ::readlink("/proc/self/exe", folder, sizeof folder - 1);
    if (length > 0) {
        folder[length] = '\0';
    } else {
        char named[PATH_MAX];
        if (!launcherFromItsName(name, named)) {
            errno = ENOENT;
            return false;
        }
        if (!::realpath(named, folder))
            return false;
    }
    char* folderEnd = std::strrchr(folder, '/');
    if (!folderEnd) {
        errno = ENOENT;
        return false;
    }
    *folderEnd = '\0';
    return true;
}

} // namespace

int main(int, char** argv) {
    sigset_t requests;
    sigemptyset(&requests);
    sigaddset(&requests, SIGTERM);
    sigaddset(&requests, SIGINT);
    sigaddset(&requests, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &requests, nullptr);

    // The program lies where the build or the installation puts it, relative to this launcher.
    char program[PATH_MAX];
    if (launcherFolder(argv[0], program)) {
        const std::size_t folderLength = std::strlen(program);
        const int written = std::snprintf(program + folderLength, sizeof program - folderLength, "/%s",
                                          SHELVARA_PROGRAM_FROM_LAUNCHER);
        if (written > 0 && std::size_t(written) < sizeof program - folderLength)
            ::execv(program, argv);
        else
            errno = ENAMETOOLONG;
    } else {
        std::snprintf(program, sizeof program, "beside %s", argv[0] ? argv[0] : "the launcher");
    }
    const int error = errno;
    ::sigprocmask(SIG_UNBLOCK, &requests, nullptr);
    std::fprintf(stderr, "shelvara: cannot run the program %s: %s\n", program, std::strerror(error));
    return 1;
}

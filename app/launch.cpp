// Starts the Shelvara application: holds back the requests to end (SIGTERM, SIGINT, SIGHUP) and runs the
// program in its place. The system takes a good while to load the program's libraries (a fifth of a second
// or more on a busy machine) before any code of the program runs; a request held back meanwhile stays
// pending through the exec, and the program hears it as soon as it can listen (its first code), so that a
// start asked to end in its first moments ends with status 0, touching nothing, instead of being killed. This
// launcher loads no library of its own (it is linked statically where the build allows) and is under way
// within a moment of its start.

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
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

int main(int, char** argv) {
    sigset_t requests;
    sigemptyset(&requests);
    sigaddset(&requests, SIGTERM);
    sigaddset(&requests, SIGINT);
    sigaddset(&requests, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &requests, nullptr);

    // The program lies where the build or the installation puts it, relative to this launcher.
    char program[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
    if (length > 0) {
        program[length] = '\0';
        char* folderEnd = std::strrchr(program, '/');
        const std::size_t folderLength = folderEnd ? std::size_t(folderEnd - program) : 0;
        const int written = std::snprintf(program + folderLength, sizeof program - folderLength, "/%s",
                                          SHELVARA_PROGRAM_FROM_LAUNCHER);
        if (written > 0 && std::size_t(written) < sizeof program - folderLength)
            ::execv(program, argv);
        else
            errno = ENAMETOOLONG;
    } else {
        std::snprintf(program, sizeof program, "%s", "/proc/self/exe");
    }
    const int error = errno;
    ::sigprocmask(SIG_UNBLOCK, &requests, nullptr);
    std::fprintf(stderr, "shelvara: cannot run the program %s: %s\n", program, std::strerror(error));
    return 1;
}

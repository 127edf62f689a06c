// The guard against a mapped file cut short takes only the faults in SQLite's own mappings: a file this
// process mapped by other means and read past its end still ends the process as it always did, rather than
// reading zeros that nothing will notice.

#include "platform/store/MappedFileGuard.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

TEST(MappedFileGuardDeathTest, AFaultOutsideSQLitesMappingsStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MappedFileGuard::install();
    const QByteArray path = QFile::encodeName(testsupport::makeTempDir() + u"/mapped"_qs);
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::ftruncate(descriptor, 8192), 0);
    void* mapped = ::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, descriptor, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    const auto* bytes = static_cast<const volatile unsigned char*>(mapped);
    EXPECT_EQ(bytes[4096], 0);
    ASSERT_EQ(::ftruncate(descriptor, 0), 0);
    // Ended by the signal, or by a sanitizer's report of it: anything but reading a zero.
    const auto endedByTheFault = [](int status) {
        return WIFSIGNALED(status) ? WTERMSIG(status) == SIGBUS : WEXITSTATUS(status) != 0;
    };
    EXPECT_EXIT({ std::_Exit(bytes[4096]); }, endedByTheFault, "");
    EXPECT_EQ(MappedFileGuard::pagesFoundPastEnd(*FileIdentity::of(descriptor)), 0);
    ::munmap(mapped, 8192);
    ::close(descriptor);
}

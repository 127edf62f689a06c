// A program that ends while the import's cover pass is at work ends cleanly and loses nothing: the helper
// program imports 2,000 books made from the Goodreads sample and returns from main while the pass reads
// the store, while its page requests are under way and while it stores the covers found. What a faulty
// end does to the heap shows only in some runs, so each stage runs several times; the helper uses the C
// library's allocator, which aborts on it.

#include "HeldSite.h"
#include "TransferTestSupport.h"
#include "kit/transfer/ImportCoverPass.h"
#include "kit/transfer/SampleCsv.h"
#include "platform/core/UserDefaults.h"
#include "support/StartedProgram.h"
#include "support/StubHttpServer.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>
#include <optional>

using namespace shelvara;
using namespace transfertest;
using testsupport::StubHttpServer;
using testsupport::StubResponse;

namespace {

constexpr int bookCount = 2000;
constexpr int runsPerStage = 6;

enum class Stage {
    // The program ends once the store has done what it held at the import's result (the end of the import
    // and the pass's first read), while the pass reads the other books.
    preparing,
    // The site holds the pages back until the program has ended: the end does not wait for them.
    lookingUp,
    // The site holds the pages back until the program is told to end, and then answers them: the covers
    // found are being stored as it ends.
    storing,
};

std::string stageName(const testing::TestParamInfo<Stage>& info) {
    switch (info.param) {
    case Stage::preparing:
        return "WhileThePassReadsTheStore";
    case Stage::lookingUp:
        return "WhilePagesAreAskedFor";
    case Stage::storing:
        return "WhileFoundCoversAreStored";
    }
    return "Unknown";
}

class CoverPassAtExit : public testing::TestWithParam<Stage> {
protected:
    static void SetUpTestSuite() { file = new QByteArray(sampleBooksCsv(bookCount)); }
    static void TearDownTestSuite() {
        delete file;
        file = nullptr;
    }

    // One run of the helper program, ended at the stage; false when it did not end cleanly.
    bool runOnce(int run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        StubHttpServer site;
        std::optional<HeldSite> held;
        if (GetParam() == Stage::preparing)
            site.route("/books", [&site](const testsupport::StubRequest& request) {
                return StubResponse::bytes(bookPage(site.baseAddress(), volumeFor(request.query)),
                                           "text/html");
            });
        else
            held.emplace(site);

        const QString folder = testsupport::makeTempDir();
        const QString csv = folder + QStringLiteral("/books.csv");
        QFile written(csv);
        if (!written.open(QIODevice::WriteOnly) || written.write(*file) != file->size()) {
            ADD_FAILURE() << "cannot write " << csv.toStdString();
            return false;
        }
        written.close();
        testsupport::StartedProgram program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SHELVARA_GROUP_CONTAINER"), folder + QStringLiteral("/group"));
        environment.insert(QStringLiteral("SHELVARA_CACHE_DIR"), folder + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("SHELVARA_CONFIG_DIR"), folder + QStringLiteral("/config"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(COVER_PASS_EXIT_HELPER), {csv, site.baseAddress()});
        if (!program.waitForStarted()) {
            ADD_FAILURE() << "cannot start " << COVER_PASS_EXIT_HELPER;
            return false;
        }
        // The helper reads its input once it has the import's result.
        if (GetParam() == Stage::preparing)
            program.write("settle\nquit\n");
        EXPECT_TRUE(testsupport::waitUntil([&] {
            program.waitForReadyRead(10);
            return program.canReadLine() || program.state() == QProcess::NotRunning;
        }));
        const QByteArray imported = program.readLine().trimmed();
        EXPECT_EQ(imported,
                  "IMPORTED " + QByteArray::number(bookCount) + ' ' + QByteArray::number(bookCount) + " 0");
        if (GetParam() != Stage::preparing) {
            EXPECT_TRUE(site.waitForRequests(1));
            program.write("quit\n");
        }
        program.closeWriteChannel();
        if (GetParam() == Stage::storing) {
            program.waitForBytesWritten(int(testsupport::patience.count()));
            held->open();
        }
        if (!program.waitForFinished()) {
            ADD_FAILURE() << "the program did not end";
            return false;
        }
        if (held)
            held->open();
        const bool clean = program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
        if (!clean) {
            ADD_FAILURE() << (program.exitStatus() == QProcess::NormalExit ? "exit code " : "signal ")
                          << program.exitCode() << ": " << program.readAllStandardError().toStdString();
            return false;
        }

        // Every book has its cover stored, or is left pending for the next import: none both, none neither.
        TransferLibrary library;
        library.folder = folder + QStringLiteral("/group");
        library = library.reopened();
        QSet<QString> covered;
        QSet<QString> all;
        for (const Book& book : library.all()) {
            all.insert(book.id);
            if (book.thumbnailRemoteImageUrl)
                covered.insert(book.id);
        }
        EXPECT_EQ(all.size(), bookCount);
        const auto stored = platform::UserDefaults(folder + QStringLiteral("/config/shelvara.json"))
                                .object(ImportCoverPass::pendingKey);
        const QStringList pendingIds = stored ? stored->toStringList() : QStringList();
        const QSet<QString> pending(pendingIds.cbegin(), pendingIds.cend());
        EXPECT_EQ(covered.size() + pending.size(), bookCount);
        EXPECT_EQ(covered + pending, all);
        return true;
    }

    static QByteArray* file;
};

QByteArray* CoverPassAtExit::file = nullptr;

TEST_P(CoverPassAtExit, TheProgramEndsCleanlyAndLeavesEveryBookCoveredOrPending) {
    ASSERT_FALSE(file->isEmpty()) << "cannot read " << SHELVARA_GOODREADS_SAMPLE;
    int unclean = 0;
    for (int run = 1; run <= runsPerStage; ++run)
        if (!runOnce(run))
            ++unclean;
    EXPECT_EQ(unclean, 0) << "of " << runsPerStage << " runs";
}

INSTANTIATE_TEST_SUITE_P(Stages, CoverPassAtExit,
                         testing::Values(Stage::preparing, Stage::lookingUp, Stage::storing), stageName);

} // namespace

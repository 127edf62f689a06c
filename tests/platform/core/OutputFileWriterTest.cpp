#include "platform/core/OutputFileWriter.h"
#include "platform/core/ProtectedFiles.h"
#include "support/OutputPathCases.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::OutputFileError;
using platform::OutputFileWriter;
using platform::ProtectedFiles;
using testsupport::OutputPathCase;

namespace {

QByteArray png() {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

unsigned modeOf(const QString& path) {
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

unsigned newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// Every kind of thing a named path may lead to: what is refused leaves everything as it was, what is
// written leaves everything else as it was and no temporary file behind.
TEST(OutputFileWriter, WritesOnlyNewAndRegularFilesAndChangesNothingElse) {
    const testsupport::OutputPathCases places;
    const QByteArray bytes = png();
    for (const OutputPathCase& place : places.cases()) {
        SCOPED_TRACE(place.name.toStdString());
        auto before = places.snapshot();
        const bool existed = QFileInfo::exists(place.path);
        const auto written = OutputFileWriter(place.path).write(bytes);
        const QString message = written ? QString() : written.error().message();
        switch (place.outcome) {
        case OutputPathCase::Outcome::written:
            EXPECT_TRUE(written) << message.toStdString();
            EXPECT_EQ(contents(place.path), bytes);
            EXPECT_EQ(modeOf(place.path),
                      existed ? testsupport::OutputPathCases::existingMode : newFileMode());
            before.erase(place.path.toStdString());
            EXPECT_EQ(places.snapshotWithout(place), before);
            break;
        case OutputPathCase::Outcome::refused:
            EXPECT_FALSE(written);
            EXPECT_EQ(places.snapshot(), before);
            if (written)
                break;
            EXPECT_NE(written.error().as<OutputFileError>(), OutputFileError::cannotWrite);
            EXPECT_TRUE(message.contains(place.path) && message.contains(place.kind))
                << message.toStdString();
            break;
        case OutputPathCase::Outcome::failed:
            EXPECT_FALSE(written);
            EXPECT_EQ(places.snapshot(), before);
            if (written)
                break;
            EXPECT_EQ(written.error().as<OutputFileError>(), OutputFileError::cannotWrite);
            EXPECT_TRUE(message.contains(place.path)) << message.toStdString();
            break;
        }
    }
}

TEST(OutputFileWriter, AFailedOrInterruptedWriteLeavesThePathAsItWas) {
    const QString folder = testsupport::makeTempDir();
    const QString path = QDir(folder).filePath(u"books.csv"_qs);
    ASSERT_TRUE(OutputFileWriter(path).write("first"));

    // The producer fails halfway: the earlier file stays whole, no temporary file is left.
    const auto failed = OutputFileWriter(path).write([](QIODevice& device) -> platform::VoidResult {
        device.write("half of the second");
        return platform::fail(platform::Error::generic(u"disk full"_qs));
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().as<OutputFileError>(), OutputFileError::cannotWrite);
    EXPECT_TRUE(failed.error().message().contains(path) && failed.error().message().contains(u"disk full"_qs))
        << failed.error().message().toStdString();
    EXPECT_EQ(contents(path), "first");
    EXPECT_EQ(entries(folder), QStringList{u"books.csv"_qs});

    // A link planted while the file was being written is seen right before the rename and kept.
    const QString target = QDir(testsupport::makeTempDir()).filePath(u"target"_qs);
    const auto planted = OutputFileWriter(path).write([&](QIODevice& device) -> platform::VoidResult {
        device.write("second");
        QFile::remove(path);
        QFile::link(target, path);
        return {};
    });
    ASSERT_FALSE(planted);
    EXPECT_EQ(planted.error().as<OutputFileError>(), OutputFileError::isSymbolicLink);
    EXPECT_EQ(QFile::symLinkTarget(path), target);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(entries(folder), QStringList{u"books.csv"_qs});

    // No path, or a folder that is not there.
    EXPECT_FALSE(OutputFileWriter(QString()).write("x"));
    const QString missing = folder + u"/missing/books.csv"_qs;
    const auto nowhere = OutputFileWriter(missing).write("x");
    ASSERT_FALSE(nowhere);
    EXPECT_TRUE(nowhere.error().message().contains(missing)) << nowhere.error().message().toStdString();
}

// A process cut short while it writes (killed, or ended by its bound) leaves the path as it was and nothing
// else behind in the folder: the new file has no name until it is complete.
TEST(OutputFileWriter, AProcessCutShortWhileItWritesLeavesNothingBehind) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process cut short runs this test again from its start: it writes into the folder made here.
    static const char folderVariable[] = "SHELVARA_TEST_CUT_SHORT_FOLDER";
    if (!qEnvironmentVariableIsSet(folderVariable))
        qputenv(folderVariable, QFile::encodeName(testsupport::makeTempDir()));
    const QString folder = QFile::decodeName(qgetenv(folderVariable));
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing a file" : "a new file");
        const QString path = QDir(folder).filePath(u"books.csv"_qs);
        if (replacing) {
            ASSERT_TRUE(OutputFileWriter(path).write("first"));
        }
        EXPECT_EXIT(OutputFileWriter(path).write([](QIODevice& device) -> platform::VoidResult {
            device.write("half of the second");
            static_cast<QFileDevice&>(device).flush();
            ::_exit(0);
        }),
                    testing::ExitedWithCode(0), "");
        EXPECT_EQ(entries(folder), replacing ? QStringList{u"books.csv"_qs} : QStringList());
        if (replacing) {
            EXPECT_EQ(contents(path), "first");
        }
    }
    qunsetenv(folderVariable);
}

// A file of a library that the store has open (its file, the log, the index) is never written over, through
// whichever name: another file put in its place would be taken for the library by the programs that use it
// (and the file, opened here, closed again, would lose the locks the store holds on it). Once the store lets
// it go, it is a file as any other.
TEST(OutputFileWriter, NeverWritesOverAFileOfALibraryThatIsOpen) {
    const QString folder = testsupport::makeTempDir();
    const QString library = folder + QStringLiteral("/library.sqlite");
    const QString secondName = folder + QStringLiteral("/other.sqlite");
    QFile file(library);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("the library") > 0);
    file.close();
    ASSERT_EQ(::link(QFile::encodeName(library).constData(), QFile::encodeName(secondName).constData()), 0);
    const std::optional<platform::FileIdentity> identity = platform::FileIdentity::at(library);
    ASSERT_TRUE(identity);
    ProtectedFiles::add(*identity);
    for (const QString& path : {library, secondName}) {
        const auto written = OutputFileWriter(path).write(png());
        ASSERT_FALSE(written) << path.toStdString();
        EXPECT_EQ(written.error().as<OutputFileError>(), OutputFileError::isLibraryFile);
        EXPECT_TRUE(written.error().message().contains(path)) << written.error().message().toStdString();
        EXPECT_EQ(contents(library), QByteArray("the library"));
    }
    ProtectedFiles::remove(*identity);
    EXPECT_TRUE(OutputFileWriter(secondName).write(png()));
}

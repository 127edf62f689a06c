// The writers' marks beside a store: whatever stands in the marks folder's place or among the marks is left
// alone, never waited on, never followed outside the folder, and a folder that cannot hold marks counts as an
// unclean end.

#include "platform/store/StoreWriterMarks.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

constexpr uid_t otherUser = 65534;

QByteArray name(const QString& path) {
    return QFile::encodeName(path);
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Everything below the folder, links not followed: names, kinds, sizes, contents.
QStringList snapshot(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        QString entry = info.filePath();
        if (info.isSymLink())
            entry += u" -> "_qs + info.symLinkTarget();
        else if (info.isFile()) {
            QFile file(info.filePath());
            entry += u" = "_qs +
                     QString::fromLatin1(file.open(QIODevice::ReadOnly) ? file.readAll().toHex() : "?");
        }
        entries.append(entry);
    }
    entries.sort();
    return entries;
}

// The survey, on a thread of its own: a look that waited on a FIFO would never end, so the FIFO is opened
// for writing when the survey is late, to release it, and the test fails.
StoreWriterMarks::Survey surveyWithin(const QString& store, const QStringList& fifos) {
    auto pending = std::async(std::launch::async, [store] { return StoreWriterMarks::survey(store); });
    if (pending.wait_for(testsupport::patience) != std::future_status::ready) {
        ADD_FAILURE() << "the look at the marks waited on something";
        for (const QString& fifo : fifos) {
            const int descriptor = ::open(name(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (descriptor >= 0)
                ::close(descriptor);
        }
    }
    return pending.get();
}

struct Places {
    QTemporaryDir home{QDir::tempPath() + u"/shelvara-marks-XXXXXX"_qs};
    QString library = home.path() + u"/library"_qs;
    QString store = library + u"/library.sqlite"_qs;
    QString marks = store + u"-writers"_qs;
    QString outside = home.path() + u"/outside"_qs;
    Places() {
        QDir().mkpath(library);
        QDir().mkpath(outside);
    }
};

} // namespace

// A folder that is not a real folder of the user's own that they alone may write gets no mark (nothing is
// written in it or through it), and every look at the marks counts it as an unclean end; a real one, made
// when missing, gets one, which is let go without a trace.
TEST(StoreWriterMarks, MarksOnlyInARealFolderOfTheUsersOwn) {
    struct Case {
        const char* label;
        std::function<bool(const Places&)> make; // false: the state cannot be made here
        const char* unusable;                    // what the look at the marks says of it; null: usable
    };
    const Case cases[] = {
        {"missing", [](const Places&) { return true; }, nullptr},
        {"a folder of the user's own",
         [](const Places& p) { return ::mkdir(name(p.marks).constData(), 0700) == 0; }, nullptr},
        {"a link to a folder elsewhere", [](const Places& p) { return QFile::link(p.outside, p.marks); },
         "a symbolic link"},
        {"a dangling link", [](const Places& p) { return QFile::link(p.outside + u"/made"_qs, p.marks); },
         "a symbolic link"},
        {"a link to a FIFO",
         [](const Places& p) {
             return ::mkfifo(name(p.outside + u"/fifo"_qs).constData(), 0600) == 0 &&
                    QFile::link(p.outside + u"/fifo"_qs, p.marks);
         },
         "a symbolic link"},
        {"a file", [](const Places& p) { return writeFile(p.marks, "left here"); }, "not a folder"},
        {"a FIFO", [](const Places& p) { return ::mkfifo(name(p.marks).constData(), 0600) == 0; },
         "not a folder"},
        {"a folder of another user",
         [](const Places& p) {
             return ::mkdir(name(p.marks).constData(), 0700) == 0 &&
                    ::chown(name(p.marks).constData(), otherUser, otherUser) == 0;
         },
         "owned by another user (user id 65534)"},
        {"a folder others may write",
         [](const Places& p) {
             return ::mkdir(name(p.marks).constData(), 0700) == 0 &&
                    ::chmod(name(p.marks).constData(), 0733) == 0;
         },
         "writable by other users (mode 0733)"},
        // The superuser could still write it; its owner closed it, and that is honoured by every user alike.
        {"a folder its owner cannot write",
         [](const Places& p) {
             return ::mkdir(name(p.marks).constData(), 0700) == 0 &&
                    ::chmod(name(p.marks).constData(), 0500) == 0;
         },
         "closed to its owner (mode 0500)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Places places;
        if (!c.make(places)) {
            // Only the superuser can give a folder to another user.
            EXPECT_NE(::geteuid(), 0u) << "the state cannot be made";
            continue;
        }
        const QStringList outsideBefore = snapshot(places.outside);
        const QStringList libraryBefore = snapshot(places.library);
        {
            auto mark = StoreWriterMarks::hold(places.store);
            EXPECT_EQ(mark != nullptr, c.unusable == nullptr);
            const StoreWriterMarks::Survey survey =
                surveyWithin(places.store, {places.marks, places.outside + u"/fifo"_qs});
            EXPECT_TRUE(survey.abandoned.isEmpty());
            EXPECT_TRUE(survey.skipped.isEmpty());
            if (c.unusable) {
                EXPECT_TRUE(survey.unusable.contains(QLatin1String(c.unusable)))
                    << survey.unusable.toStdString();
                EXPECT_TRUE(survey.unusable.contains(places.marks)) << survey.unusable.toStdString();
                EXPECT_TRUE(survey.uncleanEnd());
                EXPECT_EQ(snapshot(places.library), libraryBefore);
            } else {
                EXPECT_FALSE(survey.uncleanEnd()) << survey.unusable.toStdString();
                const QStringList held = QDir(places.marks).entryList(QDir::Files);
                ASSERT_EQ(held.size(), 1);
                EXPECT_TRUE(held.first().startsWith(QString::number(::getpid()) + u'-'))
                    << held.first().toStdString();
                struct stat info {};
                ASSERT_EQ(::lstat(name(places.marks + u'/' + held.first()).constData(), &info), 0);
                EXPECT_TRUE(S_ISREG(info.st_mode));
                EXPECT_EQ(info.st_mode & 077, 0u);
            }
        }
        if (!c.unusable) {
            EXPECT_TRUE(QDir(places.marks)
                            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        }
        EXPECT_EQ(snapshot(places.outside), outsideBefore);
        ::chmod(name(places.marks).constData(), 0700);
    }
}

// A user who may not write the library folder cannot make the missing marks folder: their writer gets no
// mark and a look at the marks counts that as an unclean end. Tried as another user (whom modes bind) when
// the tests run as the superuser.
TEST(StoreWriterMarks, ALibraryFolderTheUserCannotWriteCountsAsAnUncleanEnd) {
    Places places;
    ASSERT_EQ(::chmod(name(places.home.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(name(places.library).constData(), 0555), 0);
    const bool asOtherUser = ::geteuid() == 0;
    if (asOtherUser) {
        ASSERT_EQ(::chown(name(places.library).constData(), otherUser, otherUser), 0);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (asOtherUser &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(otherUser, otherUser, otherUser) != 0 ||
             ::setresuid(otherUser, otherUser, otherUser) != 0))
            ::_exit(10);
        const bool marked = StoreWriterMarks::hold(places.store) != nullptr;
        const StoreWriterMarks::Survey survey = StoreWriterMarks::survey(places.store);
        ::_exit((marked ? 1 : 0) | (survey.unusable.contains(u"does not let it be made"_qs) ? 0 : 2));
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: a mark was made, 2: the look at the marks took it for usable, 10: "
           "the user could not be changed";
    EXPECT_FALSE(QFileInfo::exists(places.marks));
    ::chmod(name(places.library).constData(), 0700);
}

// Among the marks, only regular files are opened (never through a link, never waiting) and only those that
// nobody holds locked are abandoned; anything else is named as skipped and left alone, also by remove(),
// which removes nothing outside the real marks folder.
TEST(StoreWriterMarks, OnlyRegularFilesAmongTheMarksAreOpenedOrRemoved) {
    Places places;
    const QString& marks = places.marks;
    ASSERT_EQ(::mkdir(name(marks).constData(), 0700), 0);
    const QString fifo = places.outside + u"/fifo"_qs;
    ASSERT_EQ(::mkfifo(name(fifo).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(name(marks + u"/2-fifo00"_qs).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, marks + u"/1-fifo00"_qs));
    ASSERT_TRUE(QFile::link(places.outside + u"/none"_qs, marks + u"/3-dangle"_qs));
    ASSERT_TRUE(writeFile(places.outside + u"/file"_qs, "outside"));
    ASSERT_TRUE(QFile::link(places.outside + u"/file"_qs, marks + u"/4-linked"_qs));
    ASSERT_TRUE(QDir().mkdir(marks + u"/5-folder"_qs));
    ASSERT_TRUE(writeFile(marks + u"/.new-hidden"_qs, ""));
    ASSERT_TRUE(writeFile(marks + u"/6-stale0"_qs, ""));
    auto held = StoreWriterMarks::hold(places.store);
    ASSERT_TRUE(held);
    const QStringList outsideBefore = snapshot(places.outside);

    const StoreWriterMarks::Survey survey = surveyWithin(places.store, {fifo, marks + u"/2-fifo00"_qs});
    EXPECT_TRUE(survey.unusable.isEmpty()) << survey.unusable.toStdString();
    EXPECT_EQ(survey.abandoned, QStringList{marks + u"/6-stale0"_qs});
    EXPECT_EQ(survey.skipped,
              (QStringList{marks + u"/1-fifo00"_qs, marks + u"/2-fifo00"_qs, marks + u"/3-dangle"_qs,
                           marks + u"/4-linked"_qs, marks + u"/5-folder"_qs}));

    // Asked to remove what is not a mark, or through a link to a folder elsewhere, it removes nothing.
    ASSERT_TRUE(QFile::link(places.outside, places.library + u"/elsewhere"_qs));
    const QStringList beforeRemoval = snapshot(marks);
    StoreWriterMarks::remove(survey.skipped + QStringList{places.library + u"/elsewhere/file"_qs,
                                                          marks + u"/.new-hidden"_qs, marks + u"/gone"_qs});
    EXPECT_EQ(snapshot(marks), beforeRemoval);
    StoreWriterMarks::remove(survey.abandoned);
    EXPECT_FALSE(QFileInfo::exists(marks + u"/6-stale0"_qs));
    EXPECT_EQ(snapshot(marks).size(), beforeRemoval.size() - 1);
    EXPECT_EQ(snapshot(places.outside), outsideBefore);
    EXPECT_FALSE(StoreWriterMarks::survey(places.store).uncleanEnd());
}

// Thousands of stale marks are all found and removed, while a mark that is held stays; and one that
// another process holds locked is alive to a look from here.
TEST(StoreWriterMarks, ManyStaleMarksAreRemovedAndHeldOnesStay) {
    Places places;
    ASSERT_EQ(::mkdir(name(places.marks).constData(), 0700), 0);
    constexpr int stale = 5000;
    for (int i = 0; i < stale; ++i)
        ASSERT_TRUE(writeFile(places.marks + u"/%1-stale0"_qs.arg(100000 + i), ""));
    auto own = StoreWriterMarks::hold(places.store);
    ASSERT_TRUE(own);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const auto held = StoreWriterMarks::hold(places.store);
        const char answer = held ? '1' : '0';
        if (::write(ready[1], &answer, 1) == 1)
            ::pause();
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(answer, '1');

    const StoreWriterMarks::Survey survey = StoreWriterMarks::survey(places.store);
    EXPECT_EQ(survey.abandoned.size(), stale);
    EXPECT_TRUE(survey.skipped.isEmpty());
    StoreWriterMarks::remove(survey.abandoned);
    EXPECT_EQ(QDir(places.marks).entryList(QDir::Files).size(), 2); // this process's and the holder's
    EXPECT_FALSE(StoreWriterMarks::survey(places.store).uncleanEnd());

    ::kill(holder, SIGKILL);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    const StoreWriterMarks::Survey afterKill = StoreWriterMarks::survey(places.store);
    ASSERT_EQ(afterKill.abandoned.size(), 1);
    EXPECT_TRUE(QFileInfo(afterKill.abandoned.first()).fileName().startsWith(QString::number(holder) + u'-'));
}

// A mark is let go from the folder it was made in, even when something else now stands at the folder's path:
// nothing is removed through it.
TEST(StoreWriterMarks, AMarkIsLetGoFromItsOwnFolderOnly) {
    Places places;
    auto mark = StoreWriterMarks::hold(places.store);
    ASSERT_TRUE(mark);
    const QString markName = QDir(places.marks).entryList(QDir::Files).value(0);
    ASSERT_FALSE(markName.isEmpty());
    const QString moved = places.marks + u".moved"_qs;
    ASSERT_TRUE(QDir().rename(places.marks, moved));
    ASSERT_TRUE(QFile::link(places.outside, places.marks));
    ASSERT_TRUE(writeFile(places.outside + u'/' + markName, "outside"));
    mark.reset();
    EXPECT_TRUE(QFileInfo::exists(places.outside + u'/' + markName));
    EXPECT_FALSE(QFileInfo::exists(moved + u'/' + markName));
}

// A process that ends at once lets go of its marks without waiting for its stores, except those it was told
// to keep (damage it could not record): a kept mark stays behind unlocked, so the next look at the marks
// takes it for that of an unclean end and the whole file is checked; the others leave no trace.
TEST(StoreWriterMarks, AMarkKeptStaysWhenTheOthersAreLetGo) {
    Places kept;
    Places other;
    const pid_t child = ::fork();
    if (child == 0) {
        const auto keptMark = StoreWriterMarks::hold(kept.store);
        const auto otherMark = StoreWriterMarks::hold(other.store);
        StoreWriterMarks::keepHeld(kept.store);
        StoreWriterMarks::letGoHeld();
        // Ends as a program cut short does: neither the marks' destructors nor the exit handlers run.
        ::_exit(keptMark && otherMark ? 0 : 10);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "10: no mark could be made";

    const StoreWriterMarks::Survey afterKept = StoreWriterMarks::survey(kept.store);
    EXPECT_TRUE(afterKept.uncleanEnd());
    ASSERT_EQ(afterKept.abandoned.size(), 1) << afterKept.abandoned.join(u", "_qs).toStdString();
    EXPECT_TRUE(QFileInfo(afterKept.abandoned.first()).fileName().startsWith(QString::number(child) + u'-'));
    const StoreWriterMarks::Survey afterOther = StoreWriterMarks::survey(other.store);
    EXPECT_FALSE(afterOther.uncleanEnd()) << afterOther.abandoned.join(u", "_qs).toStdString();
    EXPECT_TRUE(
        QDir(other.marks).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

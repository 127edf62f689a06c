// The real program's book lists taken to their ends as a user takes them: End in the Library, the scroll
// bar's thumb dragged to the bottom in the Wishlist and End in a tag's list each bring the list's last book
// into view, in the store's order, however many pages it was asked for by; Home brings the first back. The
// program is driven from inside by the test plugin (tests/driver), on a library of a few hundred books: each
// list several pages long. (The libraries of tens of thousands of books are the list benchmark's.)

#include "app/shell/ShellTestSupport.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/PersistenceTestSupport.h"
#include "kit/services/FilterService.h"
#include "platform/core/UserDefaults.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace shelvara;
using shelltest::drivenEnvironment;
using shelltest::keepOffline;

namespace {

constexpr std::chrono::milliseconds runBound = shelltest::programBound;

// The titles of one list's books as the store orders them.
QStringList storedTitles(const persistencetest::Library& library, const BookListType& list) {
    FilterService filters;
    auto books = persistencetest::await<QList<Book>>([&](auto done) {
        library.books->fetch(BookListRequest(filters.filter(list))
                                 .narrowed(filters.filter(Filter(), std::nullopt))
                                 .sorted(filters.sort({Sort()})),
                             done);
    });
    QStringList titles;
    for (const Book& book : books.value_or(QList<Book>()))
        titles << book.title.value_or(QString());
    return titles;
}

struct Lists {
    QString folder;
    QStringList library;
    QStringList wishlist;
    QStringList tagged;
};

// 340 books in the Library and 230 in the Wishlist, every other one tagged "Favourites", their titles not in
// the order they were written; and the three lists as the store orders them.
Lists writeLibrary() {
    const auto library = persistencetest::Library::open();
    library.onStore([](platform::ManagedObjectContext& context) {
        auto tag = std::static_pointer_cast<CDTag>(
            context.insertNewObject(*context.entityDescription(CDTag::entityName)));
        tag->setId(QStringLiteral("T1"));
        tag->setName(QStringLiteral("Favourites"));
        for (int index = 0; index < 570; ++index) {
            auto book = std::static_pointer_cast<CDBook>(
                context.insertNewObject(*context.entityDescription(CDBook::entityName)));
            book->setId(QStringLiteral("B%1").arg(index));
            book->setTitle(QStringLiteral("Book %1").arg(index * 7 % 570, 3, 10, QLatin1Char('0')));
            book->setBookState(index < 340 ? BookState::library : BookState::wishlist);
            if (index % 2)
                book->addTagListObject(tag);
        }
        ASSERT_TRUE(context.save());
    });
    return {library.folder, storedTitles(library, BookListType::library()),
            storedTitles(library, BookListType::wishlist()),
            storedTitles(library, BookListType::tag(QStringLiteral("T1"), QStringLiteral("Favourites")))};
}

} // namespace

TEST(ProgramLists, EndAndTheThumbShowEachListsLastBookAndHomeItsFirst) {
    const Lists lists = writeLibrary();
    ASSERT_EQ(lists.library.size(), 340);
    ASSERT_EQ(lists.wishlist.size(), 230);
    ASSERT_EQ(lists.tagged.size(), 285);
    const QString root = testsupport::makeTempDir();
    const QString config = root + QStringLiteral("/config");
    const QString runtime = root + QStringLiteral("/run");
    QDir().mkpath(config);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    platform::UserDefaults preferences(config + QStringLiteral("/shelvara.json"));
    keepOffline(preferences);
    preferences.set(Preferences::isFirstLaunchKey, false);
    const QString list = QStringLiteral("focus:collectionView");
    const QStringList steps = {
        QStringLiteral("inview:") + lists.library.first(),
        list,
        QStringLiteral("keys:End"),
        QStringLiteral("inview:") + lists.library.last(),
        QStringLiteral("keys:Home"),
        QStringLiteral("inview:") + lists.library.first(),
        QStringLiteral("click:Wishlist"),
        QStringLiteral("inview:") + lists.wishlist.first(),
        QStringLiteral("thumb:collectionView"),
        QStringLiteral("inview:") + lists.wishlist.last(),
        QStringLiteral("click:Favourites"),
        QStringLiteral("inview:") + lists.tagged.first(),
        list,
        QStringLiteral("keys:End"),
        QStringLiteral("inview:") + lists.tagged.last(),
        QStringLiteral("keys:Home"),
        QStringLiteral("inview:") + lists.tagged.first(),
        QStringLiteral("keys:Ctrl+Q"),
    };
    testsupport::StartedProgram program;
    QProcessEnvironment environment = drivenEnvironment(lists.folder, config, steps);
    environment.insert(QStringLiteral("SHELVARA_CACHE_DIR"), root + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(SHELVARA_PROGRAM));
    ASSERT_TRUE(program.waitForStarted());
    QByteArray out;
    QObject::connect(&program, &QProcess::readyReadStandardOutput,
                     [&] { out.append(program.readAllStandardOutput()); });
    const bool ended = testsupport::waitUntil(
        [&] { return program.state() == QProcess::NotRunning || out.contains("step failed"); }, runBound);
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
    }
    out.append(program.readAllStandardOutput());
    EXPECT_TRUE(ended) << out.toStdString();
    EXPECT_TRUE(out.contains("steps done"))
        << out.toStdString() << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

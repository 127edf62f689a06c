#include "ShellTestSupport.h"

#include "app/shell/window/NoticeBanner.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/remote/RemoteSettings.h"
#include "kit/transfer/CoverLookupSettings.h"
#include "kit/transfer/SampleCsv.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/store/Predicate.h"
#include "platform/store/SqliteConnection.h"

#include <QDir>
#include <QFile>
#include <map>

namespace shelltest {

void StandInTagRepository::fetch(Predicates, SortDescriptors, Filter, Sort, std::optional<int>,
                                 std::optional<int>, Completion<QList<Tag>> completion) {
    ++fetches;
    // The answer is copied while the caller is still here, so a test that sets a new answer
    // afterwards changes only later fetches, and the queued block needs nothing from this object.
    platform::DispatchQueue::global().async([answer = answer, completion] { completion(answer); });
}

void StandInSeriesRepository::fetch(Predicates, SortDescriptors, Filter, Sort, std::optional<int>,
                                    std::optional<int>, Completion<QList<Series>> completion) {
    ++fetches;
    platform::DispatchQueue::global().async([answer = answer, completion] { completion(answer); });
}

TestLibrary::TestLibrary() {
    const QString folder = testsupport::makeTempDir();
    // The variable belongs to the whole process: constructing a second TestLibrary redirects it
    // for the first one too.
    qputenv("SHELVARA_GROUP_CONTAINER", (folder + QStringLiteral("/group")).toUtf8());
    defaults = std::make_unique<platform::UserDefaults>(folder + QStringLiteral("/defaults.json"));
    AppRepositoryFactory::Environment environment;
    environment.userDefaults = defaults.get();
    factory = std::make_shared<TestFactory>(environment);
}

void TestLibrary::addBook(const Book& book) {
    auto books = factory->localBookRepository();
    auto result = await<bool>([&](auto done) { books->insert(book, true, done); });
    // ASSERT_TRUE leaves only this helper, so the calling test runs on after a failed insert, with
    // the failure recorded. It checks that a value came back, not whether that bool is true.
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
}

void TestLibrary::updateBook(const Book& book) {
    auto books = factory->localBookRepository();
    auto result = await<bool>([&](auto done) { books->update(book, done); });
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
}

void TestLibrary::addTag(const Tag& tag) {
    auto tags = factory->AppRepositoryFactory::localTagRepository();
    auto result = await<bool>([&](auto done) { tags->insert(tag, done); });
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
}

void TestLibrary::removeTag(const Tag& tag) {
    auto tags = factory->AppRepositoryFactory::localTagRepository();
    auto result = await<bool>([&](auto done) { tags->remove(tag, done); });
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
}

void TestLibrary::addSeries(const Series& series) {
    auto repository = factory->AppRepositoryFactory::localSeriesRepository();
    auto result = await<bool>([&](auto done) { repository->insert(series, done); });
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
}

std::optional<Book> TestLibrary::storedBook(const QString& id) {
    auto books = factory->localBookRepository();
    auto result = await<QList<Book>>(
        [&](auto done) { books->fetch(BookListRequest(BookListRequest::Books::withIds({id})), done); });
    // A failed fetch and an unknown id both give nullopt; only a timeout also records a test
    // failure, inside await.
    if (!result || result->isEmpty())
        return std::nullopt;
    return result->first();
}

void TestLibrary::settle() {
    auto books = factory->localBookRepository();
    // One fetch comes back after the work queued before it, and the drain then runs what that work
    // posted to the main queue. That may queue store work again, for instance a read whose answer
    // leads to a write, so the pair is repeated. Five rounds cover chains of that length, not
    // endless ones.
    for (int round = 0; round < 5; ++round) {
        (void)await<QList<Book>>([&](auto done) { books->fetch(BookListRequest().page(1), done); });
        testsupport::drainMainQueue();
    }
}

Book makeBook(const QString& title) {
    Book book(BookState::library, nullptr);
    book.title = title;
    return book;
}

void StandInCoordinator::start() {
    ++starts;
    auto navigation = navigationController();
    // shared_from_this needs the coordinator to be owned by a shared_ptr already, which is why the
    // providers build it with make_shared and leave start() to their caller.
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    navigation->setTabBarItem({name, {}, {}});
    screen = platform::ViewController::make<CountingScreen>(name);
    navigation->pushViewController(screen, false);
}

namespace {

QString listName(const BookListType& type) {
    switch (type.kind()) {
    case BookListType::Kind::tag:
        // Both values go into one arg() call, so a name that itself contains "%1" is not
        // substituted again. Id "tag-fav" with name "Favourite" gives "tag:tag-fav:Favourite".
        return QStringLiteral("tag:%1:%2").arg(type.id(), type.name());
    case BookListType::Kind::series:
        return QStringLiteral("series:%1:%2").arg(type.id(), type.name());
    case BookListType::Kind::library:
        return QStringLiteral("library");
    case BookListType::Kind::wishlist:
        return QStringLiteral("wishlist");
    case BookListType::Kind::toRead:
        return QStringLiteral("toRead");
    case BookListType::Kind::reading:
        return QStringLiteral("reading");
    case BookListType::Kind::read:
        return QStringLiteral("read");
    }
    return {};
}

ScreenProviders::TopLevel topLevel(const std::shared_ptr<ProviderLog>& log, const char* name) {
    // The closure keeps the bare name pointer, so callers must pass text that outlives the
    // provider, as the string literals below do. The log holds a strong reference to each
    // coordinator, so a test can still read its counters after the shell has let go of it.
    return [log, name](ScreenProviders::Navigation navigation, ScreenProviders::Factory,
                       const AppLinks&) -> std::shared_ptr<Coordinator> {
        auto coordinator = std::make_shared<StandInCoordinator>(std::move(navigation), QLatin1String(name));
        log->topLevel.push_back(coordinator);
        return coordinator;
    };
}

} // namespace

ScreenProviders standInProviders(const std::shared_ptr<ProviderLog>& log) {
    ScreenProviders providers;
    providers.library = topLevel(log, "library");
    providers.wishlist = topLevel(log, "wishlist");
    providers.statistics = topLevel(log, "statistics");
    providers.quotes = topLevel(log, "quotes");
    providers.settings = [log](ScreenProviders::Navigation navigation, ScreenProviders::Factory, bool,
                               const AppLinks&) -> std::shared_ptr<Coordinator> {
        auto coordinator =
            std::make_shared<StandInCoordinator>(std::move(navigation), QStringLiteral("settings"));
        log->settings.push_back(coordinator);
        return coordinator;
    };
    providers.bookList = [log](bool, const BookListType& type, const AppLinks&, ScreenProviders::Factory,
                               ScreenProviders::Navigation navigation) -> std::shared_ptr<Coordinator> {
        auto coordinator = std::make_shared<StandInCoordinator>(std::move(navigation), listName(type));
        log->lists.push_back(coordinator);
        return coordinator;
    };
    providers.openBook = [log](const std::shared_ptr<Coordinator>& library, const ScreenProviders::Factory&,
                               const QString& id) {
        // Both lists grow together: openedOver[i] is the library flow over which openedBooks[i]
        // was opened.
        log->openedBooks.append(id);
        log->openedOver.push_back(library);
    };
    return providers;
}

::testing::AssertionResult showsOnTopOf(const NoticeBanner* banner, const QWidget* window) {
    if (!banner)
        return ::testing::AssertionFailure() << "there is no notice";
    if (!window)
        return ::testing::AssertionFailure() << "there is no window";
    if (!banner->isVisible())
        return ::testing::AssertionFailure() << "the notice is not shown";
    if (banner->window() != window)
        return ::testing::AssertionFailure()
               << "the notice shows in the window \"" << banner->window()->windowTitle().toStdString()
               << "\", not in \"" << window->windowTitle().toStdString() << "\"";
    // mapTo is valid only for an ancestor, which the window comparison above has just established.
    // The rectangle is in window coordinates, the same ones childAt expects below.
    const QRect frame(banner->mapTo(window, QPoint(0, 0)), banner->size());
    if (!window->rect().contains(frame))
        return ::testing::AssertionFailure() << "the notice stands outside its window";
    // Whatever the window shows at the notice's corners and centre is the notice (its text, its button).
    for (const QPoint point :
         {frame.center(), frame.topLeft() + QPoint(2, 2), frame.bottomRight() - QPoint(2, 2)}) {
        const QWidget* shown = window->childAt(point);
        // childAt gives the deepest child, so the notice's own label or button counts as the
        // notice. With no child there it gives null, which fails too and is reported as "window".
        if (shown != banner && !banner->isAncestorOf(shown))
            return ::testing::AssertionFailure()
                   << "the notice is covered at (" << point.x() << ", " << point.y() << ") by a "
                   << (shown ? shown->metaObject()->className() : "window");
    }
    return ::testing::AssertionSuccess();
}

QString storeOf(const QString& folder) {
    return folder + QStringLiteral("/library.sqlite");
}

QStringList writerMarks(const QString& folder) {
    // Without the Hidden flag, marks whose names start with a dot would be left out. A missing
    // folder gives an empty list, just like a folder without marks.
    return QDir(storeOf(folder) + QStringLiteral("-writers")).entryList(QDir::Files | QDir::Hidden);
}

std::optional<qint64> storedBooks(const QString& folder) {
    auto connection = platform::SqliteConnection::openReadOnly(storeOf(folder));
    if (!connection)
        return std::nullopt;
    auto statement = (*connection)->prepare("SELECT count(*) FROM CDBook");
    // count(*) yields a row even for an empty table, so 0 means no books, while nullopt means the
    // file or the query could not be read.
    if (!statement || !statement->step().value_or(false))
        return std::nullopt;
    return statement->int64(0);
}

void keepOffline(platform::UserDefaults& preferences) {
    const QString nowhere = QStringLiteral("http://127.0.0.1:9/");
    // Only the keys listed here are redirected; a new address preference has to be added or it
    // keeps its value.
    for (const QLatin1String key :
         {CoverLookupSettings::webAddressKey, CoverLookupSettings::contentAddressKey,
          RemoteSettings::googleBooksAddressKey, RemoteSettings::googleBooksCoverAddressKey,
          RemoteSettings::goodreadsAddressKey, RemoteSettings::goodreadsWebAddressKey})
        preferences.set(key, nowhere);
}

QProcessEnvironment programEnvironment(const QString& library, const QString& config) {
    // Starting from this process's environment keeps what the program needs to run. It also
    // carries the container folder a TestLibrary may have set, which the insert below replaces.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SHELVARA_GROUP_CONTAINER"), library);
    environment.insert(QStringLiteral("SHELVARA_CONFIG_DIR"), config);
    return environment;
}

QProcessEnvironment drivenEnvironment(const QString& library, const QString& config,
                                      const QStringList& steps) {
    QProcessEnvironment environment = programEnvironment(library, config);
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(SHELVARA_TEST_PLUGINS));
    // Qt loads the generic plugins named here while the application starts, searching the path set
    // above; that is how the driver gets into the program.
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("shelvaradriver"));
    // Steps are separated by line breaks, so a single step must not contain one: {"a", "b"} is
    // passed as two lines.
    environment.insert(QStringLiteral("SHELVARA_TEST_STEPS"), steps.join(u'\n'));
    // Where a test that gave up a wait on the program asks its driver what it shows.
    environment.insert(QStringLiteral("SHELVARA_TEST_SHOW"),
                       testsupport::makeTempDir() + QStringLiteral("/show"));
    return environment;
}

void holdWatchCloses(QProcessEnvironment& environment, const QString& released) {
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SHELVARA_TEST_WATCH_CLOSE_HOLD));
    environment.insert(QStringLiteral("SHELVARA_TEST_HOLD_WATCH_CLOSE"), released);
    // A sanitized program's runtime would insist on being loaded first.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    // Options already present are kept in front, separated by a colon: "detect_leaks=0" becomes
    // "detect_leaks=0:verify_asan_link_order=0".
    environment.insert(QStringLiteral("ASAN_OPTIONS"), (sanitizer.isEmpty() ? QString() : sanitizer + u':') +
                                                           QStringLiteral("verify_asan_link_order=0"));
}

const QString& sampleImportFile(int books) {
    static std::mutex guard;
    static std::map<int, QString> made;
    const std::lock_guard lock(guard);
    // References into a std::map survive later insertions, so the returned path stays valid when
    // other sizes are added. The lock is held while the file is written, so two threads asking for
    // one size do not both make it.
    QString& path = made[books];
    if (path.isEmpty()) {
        const QByteArray csv = transfertest::sampleBooksCsv(books);
        const QString file = testsupport::makeTempDir() + QStringLiteral("/library.csv");
        QFile out(file);
        // The path is kept only after a successful write; otherwise it stays empty and the next
        // call tries again. Leaving this block closes the file, so its content is flushed before
        // the path is returned.
        if (!csv.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(csv) > 0)
            path = file;
    }
    return path;
}

QString integrity(const QString& file) {
    auto connection = platform::SqliteConnection::openReadOnly(file);
    if (!connection)
        return connection.error().message();
    auto statement = (*connection)->prepare("PRAGMA integrity_check");
    if (!statement)
        return statement.error().message();
    QStringList found;
    while (statement->step().value_or(false))
        found.append(statement->text(0));
    return found.join(u'\n');
}

} // namespace shelltest

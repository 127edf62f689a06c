#include "ShellTestSupport.h"
#include "app/shell/startup/AppSettingsManager.h"
#include "app/shell/startup/IdleStoreCheck.h"
#include "app/shell/startup/ProgramTeardown.h"
#include "app/shell/startup/SceneDelegate.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/LocalAuthorRepository.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/LocalCategoryRepository.h"
#include "kit/persistence/LocalContactRepository.h"
#include "kit/persistence/LocalProgressRepository.h"
#include "kit/remote/BestazonAmazonRepository.h"
#include "kit/remote/CacheImageRepository.h"
#include "kit/remote/GoodreadsNetworkBookRepository.h"
#include "kit/remote/GoogleBooksBookRepository.h"
#include "kit/remote/RemoteSettings.h"
#include "kit/services/BookServiceProtocol.h"
#include "kit/services/FilterService.h"
#include "kit/services/LendServiceProtocol.h"
#include "kit/services/ReviewService.h"
#include "kit/transfer/CoverLookupSettings.h"
#include "kit/transfer/ExportService.h"
#include "kit/transfer/ImportCoverPass.h"
#include "kit/transfer/ImportService.h"
#include "kit/transfer/LocalImportService.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QDir>
#include <QFileInfo>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace shelltest;

namespace {

// Lists the store files by name alone. The trailing star in the pattern also catches SQLite's side
// files, such as those ending in -wal and -shm. The variable is read at each call, so the answer
// is for the folder set at that moment. A folder that does not exist gives an empty list, while an
// unset variable would make QDir look in the working directory.
QStringList storeFiles() {
    return QDir(qEnvironmentVariable("SHELVARA_GROUP_CONTAINER"))
        .entryList({QStringLiteral("*.sqlite*")}, QDir::Files);
}

} // namespace

// Each line asks one getter twice and compares the two pointers. The 18 lines cover 18 getters,
// which is where the expected size of the build order comes from, so a getter added here changes
// that number too.
TEST(RepositoryFactory, EveryGetterAnswersTheSameObjectEachTime) {
    TestLibrary library;
    auto& factory = *library.factory;
    EXPECT_EQ(factory.amazonRepository(), factory.amazonRepository());
    EXPECT_EQ(factory.imageRepository(), factory.imageRepository());
    EXPECT_EQ(factory.localAuthorRepository(), factory.localAuthorRepository());
    EXPECT_EQ(factory.localBookRepository(), factory.localBookRepository());
    EXPECT_EQ(factory.localCategoryRepository(), factory.localCategoryRepository());
    EXPECT_EQ(factory.localContactRepository(), factory.localContactRepository());
    EXPECT_EQ(factory.localProgressRepository(), factory.localProgressRepository());
    EXPECT_EQ(factory.localSeriesRepository(), factory.localSeriesRepository());
    EXPECT_EQ(factory.localTagRepository(), factory.localTagRepository());
    EXPECT_EQ(factory.remoteBookRepository(), factory.remoteBookRepository());
    EXPECT_EQ(factory.bookService(), factory.bookService());
    EXPECT_EQ(factory.lendService(), factory.lendService());
    EXPECT_EQ(factory.feedbackService(), factory.feedbackService());
    EXPECT_EQ(factory.filterService(), factory.filterService());
    EXPECT_EQ(factory.exportService(), factory.exportService());
    EXPECT_EQ(factory.importService(), factory.importService());
    EXPECT_EQ(factory.reviewService(), factory.reviewService());
    EXPECT_EQ(factory.appSettingsManager(), factory.appSettingsManager());
    // Each was built exactly once.
    EXPECT_EQ(factory.buildOrder().size(), 18);
    // removeDuplicates() changes the list in place and returns how many entries it took out, so it
    // works on a copy. The size alone would also fit one name recorded twice and another absent;
    // 18 entries with none removed means 18 different names.
    QStringList order = factory.buildOrder();
    EXPECT_EQ(order.removeDuplicates(), 0);
}

// The empty build order has to be checked before the first getter is asked, since asking is what
// builds. After that only the review service is requested, so a store file in the folder could not
// be put down to another getter.
TEST(RepositoryFactory, BuildsNothingBeforeItIsAskedAndOpensNoStoreForTheReviewService) {
    TestLibrary library;
    auto& factory = *library.factory;
    EXPECT_TRUE(factory.buildOrder().isEmpty());
    ASSERT_TRUE(factory.reviewService());
    EXPECT_EQ(factory.buildOrder(), QStringList{QStringLiteral("reviewService")});
    // The names found go into the message, so that a failure tells which files appeared.
    EXPECT_TRUE(storeFiles().isEmpty()) << storeFiles().join(u',').toStdString();
}

// Only the book service is asked for, yet ten other names stand before it. A name therefore enters
// the build order after those of the objects it needs, which is why localBookRepository follows
// the tag, series and contact repositories and bookService comes last.
TEST(RepositoryFactory, TheBookServiceBuildsItsDependenciesOnceInOrderAndSharesThem) {
    TestLibrary library;
    auto& factory = *library.factory;
    ASSERT_TRUE(factory.bookService());
    const QStringList expected{QStringLiteral("localTagRepository"),
                               QStringLiteral("localSeriesRepository"),
                               QStringLiteral("localContactRepository"),
                               QStringLiteral("localAuthorRepository"),
                               QStringLiteral("localCategoryRepository"),
                               QStringLiteral("localProgressRepository"),
                               QStringLiteral("imageRepository"),
                               QStringLiteral("localBookRepository"),
                               QStringLiteral("remoteBookRepository"),
                               QStringLiteral("amazonRepository"),
                               QStringLiteral("bookService")};
    // Whole lists are compared, so a change in the sequence fails here even if the same objects
    // are built.
    EXPECT_EQ(factory.buildOrder(), expected);

    // Asked afterwards, the repositories inside the book repository are the ones handed out.
    auto tags = factory.localTagRepository();
    auto books = factory.localBookRepository();
    ASSERT_TRUE(factory.importService());
    // Eleven names were there before, so twelve are expected now. The two repository getters added
    // nothing, and the import service added only itself, which means that whatever it takes from
    // the factory had been built already.
    EXPECT_EQ(factory.buildOrder().size(), expected.size() + 1);
    EXPECT_EQ(tags, factory.localTagRepository());
    EXPECT_EQ(books, factory.localBookRepository());
}

TEST(RepositoryFactory, GoogleBooksAnswersFirstWithGoodreadsBehindAndImagesComeFromTheCache) {
    TestLibrary library;
    // The cast to the concrete type is what shows which source is asked first. It must succeed
    // before the next check, which reads the lower repository through it.
    auto google =
        std::dynamic_pointer_cast<GoogleBooksBookRepository>(library.factory->remoteBookRepository());
    ASSERT_TRUE(google);
    EXPECT_TRUE(
        std::dynamic_pointer_cast<GoodreadsNetworkBookRepository>(google->lowerRemoteBookRepository()));
    EXPECT_TRUE(std::dynamic_pointer_cast<CacheImageRepository>(library.factory->imageRepository()));
    EXPECT_TRUE(library.factory->imageCache());
    EXPECT_TRUE(library.factory->dataPersistorService());
}

TEST(RepositoryFactory, KeysAndTagsComeFromThePreferences) {
    TestLibrary library;
    library.defaults->set(RemoteSettings::amazonTagKey(AmazonAffiliateId::amazonAfiliateIdUS),
                          QStringLiteral("ownstore-20"));
    library.defaults->set(RemoteSettings::amazonLinkServiceAddressKey,
                          QStringLiteral("https://links.example.org/r.php"));
    // A second factory is made over the same preferences once both values are stored, so the test
    // does not depend on whether the factory in the library has read them earlier. The environment
    // holds a plain pointer to the preferences, so the library has to outlive this factory, as the
    // order of declaration ensures.
    AppRepositoryFactory::Environment environment;
    environment.userDefaults = library.defaults.get();
    AppRepositoryFactory factory(environment);

    EXPECT_EQ(factory.amazonAffiliateIds().at(AmazonAffiliateId::amazonAfiliateIdUS),
              QStringLiteral("ownstore-20"));
    // A shop without a stored tag has no entry at all, rather than an entry with an empty tag.
    EXPECT_FALSE(factory.amazonAffiliateIds().contains(AmazonAffiliateId::amazonAfiliateIdJP));
    auto amazon = std::dynamic_pointer_cast<BestazonAmazonRepository>(factory.amazonRepository());
    ASSERT_TRUE(amazon);
    EXPECT_EQ(amazon->basePath(), QStringLiteral("https://links.example.org/r.php"));
    EXPECT_EQ(amazon->amazonAffiliateIds(), factory.amazonAffiliateIds());
}

TEST(RepositoryFactory, TheFeedbackServiceStartsAsThePreferenceSaysWhenItIsBuilt) {
    // The three rounds are no stored value, on and off. With nothing stored, value_or(true)
    // expects the service to start enabled.
    for (const std::optional<bool> stored :
         {std::optional<bool>(), std::optional<bool>(true), std::optional<bool>(false)}) {
        // A new library for each round keeps the value stored in one round from reaching the next.
        TestLibrary library;
        if (stored)
            Preferences(*library.defaults).setHapticFeedbackEnabled(*stored);
        // This first call builds the service, so the preference has to be in place by now.
        EXPECT_EQ(library.factory->feedbackService()->isEnabled(), stored.value_or(true));
        // A later change of the preference does not reach the service built already.
        Preferences(*library.defaults).setHapticFeedbackEnabled(!stored.value_or(true));
        // With false stored, for example, the service starts off, the preference is then turned to
        // true, and the service must still answer false.
        EXPECT_EQ(library.factory->feedbackService()->isEnabled(), stored.value_or(true));
    }
}

TEST(RepositoryFactory, FailuresReachTheNoticeInstalledBeforeOrAfterTheServiceWasBuilt) {
    TestLibrary library;
    QStringList shown;
    // The service is fetched before the presenter is installed, so the notice can only arrive if
    // the service looks the presenter up when it reports, or is told of the new one.
    auto feedback = library.factory->feedbackService();
    library.factory->setFeedbackNoticePresenter(
        [&shown](const QString& text, const QString& detail) { shown.append(text + u'|' + detail); });
    feedback->feedback(platform::fail(platform::Error::generic(QStringLiteral("disk full"))));
    feedback->feedback(true);
    // Two results were reported, a failure and a success. One notice is expected, because success
    // shows none.
    ASSERT_EQ(shown.size(), 1);
    // Only the part after the bar is compared. The text before it is the wording shown to the
    // user, on which the test does not rely.
    EXPECT_TRUE(shown.first().endsWith(QStringLiteral("|disk full")));
}

TEST(RepositoryFactory, TheTransferServicesWorkOnTheFactorysLibrary) {
    TestLibrary library;
    // The header line is split at the semicolon, so the separator has to be recognised from the
    // data, as nothing in the call names it.
    auto headers = library.factory->importService()->csvHeaders(QByteArrayLiteral("Title;Author\nA;B\n"));
    ASSERT_TRUE(headers.has_value());
    EXPECT_EQ(*headers, (QStringList{QStringLiteral("Title"), QStringLiteral("Author")}));
    EXPECT_EQ(library.factory->importService(), library.factory->importService());
    // The test has put no book into the library, and the export must still produce a file.
    auto exported = await<QUrl>([&](auto done) { library.factory->exportService()->csvExport(done); });
    ASSERT_TRUE(exported.has_value());
    EXPECT_TRUE(QFileInfo(exported->toLocalFile()).isFile());
}

// The books an import left for the cover pass (as many as it stored) are kept in a file beside the
// preferences, not in them: the preferences are written whole at every change, the window's place as the
// program ends among them. A list the preferences hold from before moves there, and the pass goes on with it.
TEST(RepositoryFactory, TheImportsBooksAwaitingCoversAreKeptBesideThePreferences) {
    TestLibrary library;
    const QStringList earlier = {QStringLiteral("9780000000001"), QStringLiteral("9780000000002")};
    // The list is stored before the import service is first asked for, since the move into the
    // covers file is expected to have happened by the time the pass is used.
    library.defaults->set(ImportCoverPass::pendingKey, earlier);
    const auto service = std::dynamic_pointer_cast<LocalImportService>(library.factory->importService());
    ASSERT_TRUE(service);
    service->coverPass()->remember({QStringLiteral("9780000000003")});
    QStringList awaiting = service->coverPass()->pending();
    // The order of the pending books is not part of the rule, so the list is sorted before it is
    // compared. The expected list is in ascending order already.
    awaiting.sort();
    EXPECT_EQ(awaiting, earlier + QStringList{QStringLiteral("9780000000003")});

    const QString beside =
        QFileInfo(library.defaults->filePath()).path() + QStringLiteral("/defaults-covers.json");
    // A separate object is opened on the file, so that the check is of what was written and not of
    // what the service holds in memory. The same is done for the preferences below.
    const auto kept = platform::UserDefaults(beside).object(ImportCoverPass::pendingKey);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->toStringList().size(), 3);
    EXPECT_FALSE(platform::UserDefaults(library.defaults->filePath()).contains(ImportCoverPass::pendingKey));
}

// Books awaiting covers that the preferences of an earlier version still keep join those the covers file
// beside them holds already (from an import of a later run): none is dropped. The preferences let them go
// only once the covers file holds them, and keep them while it cannot be written.
TEST(RepositoryFactory, BooksAwaitingCoversInThePreferencesJoinThoseBesideThem) {
    const QStringList inPreferences = {QStringLiteral("9780000000001"), QStringLiteral("9780000000002")};
    // The number ending in 2 stands in both lists, so the joined list has three entries and not
    // four.
    const QStringList beside = {QStringLiteral("9780000000002"), QStringLiteral("9780000000003")};
    const struct Case {
        const char* label;
        bool writable;
        QStringList awaiting;
    } cases[] = {
        {"beside a covers file that holds some",
         true,
         {QStringLiteral("9780000000001"), QStringLiteral("9780000000002"), QStringLiteral("9780000000003")}},
        {"beside a covers file that cannot be written", false, inPreferences},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own library, so that neither a moved list nor the folder made in the
        // way of the covers file carries over.
        TestLibrary library;
        library.defaults->set(ImportCoverPass::pendingKey, inPreferences);
        const QString covers =
            QFileInfo(library.defaults->filePath()).path() + QStringLiteral("/defaults-covers.json");
        // The writable case fills the covers file before the service is built. The other puts a
        // folder at the file's path, which makes writing fail whatever rights the test runs with,
        // as file permissions would not.
        if (c.writable)
            platform::UserDefaults(covers).set(ImportCoverPass::pendingKey, beside);
        else
            ASSERT_TRUE(QDir().mkpath(covers));
        const auto service = std::dynamic_pointer_cast<LocalImportService>(library.factory->importService());
        ASSERT_TRUE(service);
        QStringList awaiting = service->coverPass()->pending();
        awaiting.sort();
        EXPECT_EQ(awaiting, c.awaiting);
        const auto kept =
            platform::UserDefaults(library.defaults->filePath()).object(ImportCoverPass::pendingKey);
        if (c.writable) {
            EXPECT_FALSE(kept.has_value());
            QStringList stored =
                platform::UserDefaults(covers).object(ImportCoverPass::pendingKey)->toStringList();
            stored.sort();
            EXPECT_EQ(stored, c.awaiting);
        } else {
            ASSERT_TRUE(kept.has_value());
            // Compared without sorting: while the covers file cannot be written, the stored list
            // has to stay exactly as it was.
            EXPECT_EQ(kept->toStringList(), inPreferences);
        }
    }
}

TEST(RepositoryFactory, AnInstalledExportServiceIsBuiltOnceOverTheSharedRepositories) {
    class StandInExport : public ExportService {
    public:
        void csvExport(ExportCompletion completion) override {
            completion(QUrl(QStringLiteral("file:///a.csv")));
        }
        void pdfExport(ExportCompletion completion) override {
            completion(QUrl(QStringLiteral("file:///a.pdf")));
        }
    };
    TestLibrary library;
    int builds = 0;
    std::shared_ptr<LocalBookRepository> seen;
    AppRepositoryFactory::Environment environment;
    environment.userDefaults = library.defaults.get();
    // The builder is handed the factory that is calling it and asks it for the book repository
    // while exportService() is still at work. A getter must therefore allow other getters to be
    // called from within it.
    environment.exportServiceBuilder = [&](RepositoryFactory& factory) -> std::shared_ptr<ExportService> {
        ++builds;
        seen = factory.localBookRepository();
        return std::make_shared<StandInExport>();
    };
    AppRepositoryFactory factory(environment);
    auto service = factory.exportService();
    EXPECT_EQ(service, factory.exportService());
    EXPECT_EQ(builds, 1);
    // The repository the builder saw is the one handed out later, so an installed service works on
    // the same objects as the rest of the app.
    EXPECT_EQ(seen, factory.localBookRepository());
    auto exported = await<QUrl>([&](auto done) { service->pdfExport(done); });
    ASSERT_TRUE(exported.has_value());
}

TEST(RepositoryFactory, ItsEndAndTheProgramsShutTheImportServiceDownWhoeverStillHoldsIt) {
    class StandInImport : public ImportService {
    public:
        platform::Result<QStringList> csvHeaders(const QByteArray&) override { return QStringList(); }
        ImportHeaders fillImportHeaders(const QStringList&) override { return {}; }
        void csvImport(const QByteArray&, const ImportHeaders&, ImportCompletion) override {}
        void shutDown() override { ++shutDowns; }
        int shutDowns = 0;
    };
    TestLibrary library;
    AppRepositoryFactory::Environment environment;
    environment.userDefaults = library.defaults.get();
    environment.importServiceBuilder = [](RepositoryFactory&) -> std::shared_ptr<ImportService> {
        return std::make_shared<StandInImport>();
    };
    // An import screen waiting for its result keeps the service past the factory.
    std::shared_ptr<ImportService> held;
    {
        AppRepositoryFactory factory(environment);
        held = factory.importService();
        // The static casts in this test hold because the builder makes nothing but StandInImport.
        // No shutdown may come while the factory lives and nobody has asked for one.
        EXPECT_EQ(static_cast<StandInImport&>(*held).shutDowns, 0);
    }
    EXPECT_EQ(static_cast<StandInImport&>(*held).shutDowns, 1);
    // The program's end reaches the service while screens still hold the factory itself.
    auto kept = std::make_shared<AppRepositoryFactory>(environment);
    held = kept->importService();
    kept->shutDown();
    EXPECT_EQ(static_cast<StandInImport&>(*held).shutDowns, 1);
    // A factory that never built the service builds none to shut it down.
    int builds = 0;
    // The new builder only has to count, since any call to it would mean that a service was made
    // just to be shut down.
    environment.importServiceBuilder = [&](RepositoryFactory&) -> std::shared_ptr<ImportService> {
        ++builds;
        return std::make_shared<StandInImport>();
    };
    { AppRepositoryFactory unused(environment); }
    // The temporary goes through both ways out, shutDown() and then its destructor, and neither
    // may call the builder.
    AppRepositoryFactory(environment).shutDown();
    EXPECT_EQ(builds, 0);
}

TEST(RepositoryFactory, TheSettingsManagerKeepsLayoutAndSortPerKindOfList) {
    TestLibrary library;
    auto settings = library.factory->appSettingsManager();
    EXPECT_EQ(settings->cellLayout(BookListType::library()), BookCell::standard);
    // The layout is set for tag a and read back for tag b below: it is kept for tags as a kind,
    // not for one tag, while the library's own layout stays as it was.
    settings->setCellLayout(BookCell::list, BookListType::tag(QStringLiteral("a"), QStringLiteral("A")));
    EXPECT_EQ(settings->cellLayout(BookListType::tag(QStringLiteral("b"), QStringLiteral("B"))),
              BookCell::list);
    EXPECT_EQ(settings->cellLayout(BookListType::library()), BookCell::standard);
    const QList<Sort> rules{Sort(SortType::byAuthor, Sort::orderedDescending)};
    settings->setSort(rules, BookListType::wishlist());
    EXPECT_EQ(settings->sort(BookListType::wishlist()), rules);
    // The library's rules were not set, so it answers the default, a single default-made Sort,
    // untouched by the wishlist's.
    EXPECT_EQ(settings->sort(BookListType::library()), QList<Sort>{Sort()});
    // Read through Preferences over the same defaults, which shows that the rules are stored and
    // not just held by the manager.
    EXPECT_EQ(Preferences(*library.defaults).wishlistSort(), rules);
}

// The program's end stops the work the factory's services started, itself: a screen left at the end (held
// here by the test) keeps the factory past the window, and an import's cover pass, whose page request a site
// never answers, would otherwise run on past the end. Once the end has let the window go, the pass has ended
// and its book is left for the next import.
TEST(RepositoryFactory, TheProgramsEndStopsTheFactorysWorkWhileAScreenStillHoldsTheFactory) {
    // A site that takes connections and never answers them.
    const int site = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(site, 0);
    // Closes the socket on every way out, including a failed ASSERT, which returns from the test.
    // It is declared before the library, so it is destroyed after it, and the site stays open
    // while the library's objects go.
    struct Closed {
        int descriptor;
        ~Closed() { ::close(descriptor); }
    } closed{site};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at zero, so the system picks a free one. getsockname() below reads back
    // which one it was, in network byte order, hence the ntohs() in the address.
    ASSERT_EQ(::bind(site, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(site, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Nothing in the test calls accept(). The system still completes connections into the waiting
    // queue, so a client gets through, sends its request and then waits for an answer that does
    // not come.
    ASSERT_EQ(::listen(site, 16), 0);
    const QString siteAddress = QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port));

    TestLibrary library;
    keepOffline(*library.defaults);
    // Both addresses are set after keepOffline(), so they stand whatever that call stored.
    library.defaults->set(CoverLookupSettings::webAddressKey, siteAddress);
    library.defaults->set(CoverLookupSettings::contentAddressKey, siteAddress);
    const auto import = std::dynamic_pointer_cast<LocalImportService>(library.factory->importService());
    ASSERT_TRUE(import);
    // Atomic, so that the test may read it whichever thread calls the handler. The handler is set
    // before the import, because the import is what gives the pass its book.
    std::atomic<bool> finished{false};
    const auto pass = import->coverPass();
    pass->setFinished([&finished](const ImportCoverPass::Summary&) { finished = true; });
    const QByteArray csv = "title,isbn13\n1984,9780451524935\n";
    const auto headers = import->csvHeaders(csv);
    ASSERT_TRUE(headers);
    const ImportHeaders columns = import->fillImportHeaders(*headers);
    const auto imported = await<ImportResponse>([&](auto done) { import->csvImport(csv, columns, done); });
    ASSERT_TRUE(imported) << imported.error().message().toStdString();
    ASSERT_EQ(imported->success, 1);
    // The pass asks the site for the book's page.
    ASSERT_TRUE(testsupport::waitUntil([site] {
        // A timeout of zero makes each poll return at once, leaving the waiting to waitUntil().
        // The result is 1 as soon as a connection stands in the queue, and it is left there
        // unaccepted.
        pollfd waiting{site, POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 1;
    }));
    // Proves that the pass is still under way before the end begins. Without this, the check after
    // letGo() would also hold for a pass that had finished by itself.
    EXPECT_FALSE(finished.load());

    auto scene = std::make_unique<SceneDelegate>(
        standInProviders(std::make_shared<ProviderLog>()), AppLinks::standard(),
        [factory = library.factory] { return factory; }, library.defaults.get());
    scene->connectScene({SceneDelegate::Arrangement::sidebar, {}});
    ASSERT_EQ(scene->repositoryFactory(), library.factory);
    ProgramTeardown::letGo({nullptr, std::move(scene), nullptr});
    EXPECT_TRUE(finished.load()) << "the cover pass runs on after the end";
    // The one book imported counts as not reached, so it is not lost when the pass is stopped.
    EXPECT_EQ(pass->notReached().size(), 1);
}

// A stop that ends but takes longer than the end's patience (a large import's pending covers let go on a
// slow machine) does not use up the patience of the waits after it: the short work that the window's end
// starts on another thread (here the import service's last answer, a tenth of a second) is waited for, and
// the end completes in order instead of leaving that work running into the process's exit.
TEST(RepositoryFactory, ASlowStopLeavesTheWaitsAfterItTheirPatience) {
    class SlowToStop : public ImportService {
    public:
        // Starts the short work that the end has to wait for. The tasks capture nothing, since
        // this object is gone by the time they run. The empty task sent to the main queue stands
        // for the service's last answer.
        ~SlowToStop() override {
            platform::DispatchQueue::global().async([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                platform::DispatchQueue::main().async([] {});
            });
        }
        platform::Result<QStringList> csvHeaders(const QByteArray&) override { return QStringList(); }
        ImportHeaders fillImportHeaders(const QStringList&) override { return {}; }
        void csvImport(const QByteArray&, const ImportHeaders&, ImportCompletion completion) override {
            completion(platform::fail(platform::Error::generic(QStringLiteral("not here"))));
        }
        // The first call sleeps for one and a half times the patience, long enough to outlast a
        // single wait. The flag makes a later call return at once, so the delay is spent once even
        // if the factory's own end asks again.
        void shutDown() override {
            if (!std::exchange(m_stopped, true))
                std::this_thread::sleep_for(ProgramTeardown::workPatience * 3 / 2);
        }

    private:
        bool m_stopped = false;
    };
    // The folder and preferences are set up by hand here instead of through TestLibrary, whose own
    // hold on its factory would keep the service from being destroyed during the end. The variable
    // has to be set before the factory is made.
    const QString folder = testsupport::makeTempDir();
    qputenv("SHELVARA_GROUP_CONTAINER", (folder + QStringLiteral("/group")).toUtf8());
    platform::UserDefaults defaults(folder + QStringLiteral("/defaults.json"));
    AppRepositoryFactory::Environment environment;
    environment.userDefaults = &defaults;
    environment.importServiceBuilder = [](RepositoryFactory&) { return std::make_shared<SlowToStop>(); };
    auto factory = std::make_shared<AppRepositoryFactory>(environment);
    // The service must be built beforehand, as a factory that never built it has nothing to shut
    // down, and then there would be no slow stop to measure.
    ASSERT_TRUE(factory->importService());
    auto scene = std::make_unique<SceneDelegate>(
        standInProviders(std::make_shared<ProviderLog>()), AppLinks::standard(),
        [&factory] { return std::exchange(factory, nullptr); }, &defaults);
    scene->connectScene({SceneDelegate::Arrangement::sidebar, {}});
    // Confirms that the scene has taken the factory. The service's destructor, and the work it
    // starts, can then fall within letGo().
    ASSERT_FALSE(factory);
    // The result is true only if the end did not give up. The stop has used more than the whole
    // patience by itself, so a limit shared by all the waits would leave nothing for the tenth of
    // a second that follows.
    EXPECT_TRUE(ProgramTeardown::letGo({nullptr, std::move(scene), nullptr}))
        << "the end gave up on work that answered within its patience";
}

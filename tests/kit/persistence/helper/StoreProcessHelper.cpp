// A small program for the tests that cross processes. It opens the library of the group container in its
// environment and, depending on its first argument:
//   app                 observes as the application does; prints "READY", then "POST <main|other>" for each
//                       booksDidUpdate, "REFRESH" for each refresh of its context and "HEARD <n>" once its
//                       repositories have taken in the n-th save notice of another program; reads commands
//                       from standard input: "save <id>" stores a book, "quit" ends it.
//   forge <n> <scope> [leave]
//                       sends n extension save notices for that group container on the session bus, as
//                       any program could (the store is not opened), prints "SENT", stays on the bus until
//                       its standard input ends (so that listeners can check who sent them; with `leave`:
//                       leaves it as soon as they are sent), and ends.
//   extension-save <id> stores a book as an extension would, posts the extension's save name, prints "SENT",
//                       stays on the bus until its standard input ends (so that listeners can check who
//                       sent it) and ends.
//   write <prefix> <n>  stores n books one by one.
//   bulk <n>            stores n books with the bulk insert (each with two authors, a tag and a series).
//   import <file>       reads the CSV file as the import does and stores its books with the bulk insert;
//                       prints "STORING" as it hands them over, then "NOTE <text>" for each of the insert's
//                       notes and "IMPORTED <stored> <failed>". Waits for the write lock as long as
//                       SHELVARA_STORE_WAIT_MS says, when it is set.
//   late-main-work      queues work on the main queue after its application object is gone (as a store
//                       queue still finishing when a program ends does), then ends.
//   end-in-notice       stores a book and ends while a handler of the store's change notice still holds the
//                       repositories (the last reference to them); prints "RELEASED" when they are let go
//                       and "ENDED" once its application object is gone.

#include "kit/persistence/CoreDataAuthorRepository.h"
#include "kit/persistence/CoreDataBookRepository.h"
#include "kit/persistence/CoreDataCategoryRepository.h"
#include "kit/persistence/CoreDataContactRepository.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "kit/persistence/CoreDataSeriesRepository.h"
#include "kit/persistence/CoreDataTagRepository.h"
#include "kit/persistence/DarwinNotificationCenter.h"
#include "kit/persistence/NotificationCenterName.h"
#include "kit/persistence/ProcessKind.h"
#include "kit/persistence/SessionBus.h"
#include "kit/transfer/CsvHeaderRecognizer.h"
#include "kit/transfer/CsvImportFile.h"
#include "kit/transfer/ImportBookReader.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreNotifications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <string_view>

using namespace shelvara;

namespace {

// The store service that says when the context is refreshed.
class ReportingPersistorService : public DataPersistorService {
public:
    void refreshContext() override {
        std::printf("REFRESH\n");
        std::fflush(stdout);
        DataPersistorService::refreshContext();
    }
};

struct Repositories {
    std::shared_ptr<DataPersistorService> service = std::make_shared<ReportingPersistorService>();
    std::shared_ptr<CoreDataBookRepository> books;

    Repositories() {
        books = CoreDataBookRepository::create(service, std::make_shared<CoreDataTagRepository>(service),
                                               std::make_shared<CoreDataSeriesRepository>(service),
                                               std::make_shared<CoreDataContactRepository>(service),
                                               std::make_shared<CoreDataAuthorRepository>(service),
                                               std::make_shared<CoreDataCategoryRepository>(service),
                                               std::make_shared<CoreDataProgressRepository>(service), nullptr,
                                               platform::NotificationCenter::defaultCenter());
    }
};

Book makeBook(const QString& id, bool related) {
    Book book(std::optional<QString>(id), nullptr);
    book.title = u"Title "_qs + id;
    book.state = BookState::library;
    if (related) {
        book.authorList = {Author(id + u"-a1"_qs, u"Name"_qs, u"First"_qs),
                           Author(id + u"-a2"_qs, u"Name"_qs, u"Second"_qs)};
        book.tagList = {Tag(u"T"_qs, u"tag"_qs, 0)};
        book.series = Series(u"S"_qs, u"Saga"_qs);
    }
    return book;
}

bool store(Repositories& repositories, const Book& book) {
    std::promise<bool> done;
    repositories.books->insert(book, true,
                               [&](platform::Result<bool> result) { done.set_value(bool(result)); });
    return done.get_future().get();
}

int runApp(QCoreApplication& app) {
    Repositories repositories;
    auto token = addObserver(platform::NotificationCenter::defaultCenter(),
                             NotificationCenterName::booksDidUpdate, [&](const platform::Notification&) {
                                 const bool onMain = QThread::currentThread() == app.thread();
                                 std::printf("POST %s\n", onMain ? "main" : "other");
                                 std::fflush(stdout);
                             });
    // Registered after the repositories, so it hears each notice once they have.
    auto heard = std::make_shared<int>(0);
    DarwinNotificationCenter::shared().addObserver(
        heard, DarwinNotification::Name::didSaveManagedObjectContextExternally(),
        [heard](const DarwinNotification&) {
            std::printf("HEARD %d\n", ++*heard);
            std::fflush(stdout);
        });
    auto* input = new QSocketNotifier(0, QSocketNotifier::Read, &app);
    QObject::connect(input, &QSocketNotifier::activated, &app, [&] {
        std::string line;
        if (!std::getline(std::cin, line) || line == "quit") {
            app.quit();
            return;
        }
        if (line.rfind("save ", 0) == 0) {
            const bool saved = store(repositories, makeBook(QString::fromStdString(line.substr(5)), false));
            std::printf("SAVED %d\n", saved ? 1 : 0);
            std::fflush(stdout);
        }
    });
    std::printf("READY\n");
    std::fflush(stdout);
    return app.exec();
}

void endInNotice(int argc, char** argv) {
    QCoreApplication ending(argc, argv);
    std::shared_ptr<Repositories> repositories(new Repositories, [](Repositories* released) {
        delete released;
        std::printf("RELEASED\n");
        std::fflush(stdout);
    });
    struct Handling {
        std::atomic<bool> entered = false;
        std::promise<void> inHandler;
    };
    auto handling = std::make_shared<Handling>();
    std::weak_ptr<Repositories> weak = repositories;
    // Kept to the end of the process: its removal is not what this program is about.
    static platform::NotificationCenter::Token observation;
    observation = platform::NotificationCenter::defaultCenter().addObserver(
        platform::persistentStoreRemoteChangeNotification,
        repositories->service->persistentContainer()->persistentStoreCoordinator().get(),
        [handling, weak](const platform::Notification&) {
            auto held = weak.lock();
            if (!held || handling->entered.exchange(true))
                return;
            handling->inHandler.set_value();
            // Still at work when the main thread reaches the end of its application object.
            QThread::msleep(300);
        });
    if (!store(*repositories, makeBook(u"ending"_qs, false)))
        std::exit(2);
    handling->inHandler.get_future().wait();
    repositories.reset();
}

// Says that what was to be sent is on its way, then keeps the program (and so its name on the bus) until the
// test lets it go by closing the standard input: a listener checks a sender only while it is on the bus.
void stayUntilInputEnds() {
    std::printf("SENT\n");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "late-main-work") {
        { QCoreApplication ending(argc, argv); }
        platform::DispatchQueue::main().async([] { std::abort(); });
        return 0;
    }
    if (argc > 1 && std::string_view(argv[1]) == "end-in-notice") {
        endInNotice(argc, argv);
        std::printf("ENDED\n");
        std::fflush(stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString mode = arguments.value(1);
    if (mode == u"app"_qs) {
        setIsAppExtension(false);
        return runApp(app);
    }
    if (mode == u"extension-save"_qs) {
        setIsAppExtension(true);
        Repositories repositories;
        if (!store(repositories, makeBook(arguments.value(2), false)))
            return 2;
        DarwinNotificationCenter::shared().postNotification(
            DarwinNotification::Name::didSaveManagedObjectContextLocally());
        SessionBus::shared().flush();
        stayUntilInputEnds();
        return 0;
    }
    if (mode == u"forge"_qs) {
        const int count = arguments.value(2).toInt();
        for (int i = 0; i < count; ++i) {
            QDBusMessage signal = QDBusMessage::createSignal(
                u"/com/quandrel/shelvara/Darwin"_qs, u"com.quandrel.shelvara.Darwin"_qs, u"notification"_qs);
            signal.setArguments({u"com.quandrel.shelvara.extension-did-save"_qs, arguments.value(3)});
            if (!QDBusConnection::sessionBus().send(signal))
                return 2;
        }
        SessionBus::shared().flush();
        if (arguments.value(4) != u"leave"_qs)
            stayUntilInputEnds();
        return 0;
    }
    if (mode == u"write"_qs) {
        Repositories repositories;
        const int count = arguments.value(3).toInt();
        for (int i = 0; i < count; ++i)
            if (!store(repositories, makeBook(arguments.value(2) + QString::number(i), false)))
                return 2;
        return 0;
    }
    if (mode == u"bulk"_qs) {
        Repositories repositories;
        QList<Book> books;
        const int count = arguments.value(2).toInt();
        for (int i = 0; i < count; ++i)
            books.append(makeBook(u"bulk-%1"_qs.arg(i), true));
        std::printf("STARTED\n");
        std::fflush(stdout);
        std::promise<void> done;
        repositories.books->insert(books, [&](platform::Result<ImportResponse>) { done.set_value(); });
        done.get_future().wait();
        return 0;
    }
    if (mode == u"import"_qs) {
        QFile file(arguments.value(2));
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        const auto text = CsvImportFile::decode(file.readAll());
        if (!text)
            return 2;
        const CsvParser reader = CsvHeaderRecognizer::readerFor(*text);
        const ImportHeaders headers = CsvHeaderRecognizer::fillImportHeaders(reader.headers());
        QList<Book> books;
        for (const CsvParser::KeyedRow& row : reader.keyedRows())
            if (auto book = ImportBookReader::book(row, headers, nullptr))
                books.append(std::move(*book));
        platform::SqliteConnection::applyBusyTimeoutSetting();
        Repositories repositories;
        std::promise<ImportResponse> done;
        std::printf("STORING\n");
        std::fflush(stdout);
        repositories.books->insert(books, [&](platform::Result<ImportResponse> response) {
            done.set_value(response.value_or(ImportResponse()));
        });
        const ImportResponse response = done.get_future().get();
        for (const QString& note : response.notes)
            std::printf("NOTE %s\n", note.toUtf8().constData());
        std::printf("IMPORTED %lld %lld\n", static_cast<long long>(response.success),
                    static_cast<long long>(response.failure));
        return 0;
    }
    std::fprintf(stderr, "unknown mode\n");
    return 1;
}

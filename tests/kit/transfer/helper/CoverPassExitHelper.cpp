// A program that ends as the application does while the import's cover pass is still at work: it imports
// a CSV file into the library of the group container in its environment (the covers looked up on the
// given site, through the program's shared network session, the books not yet looked up kept in its
// standard preferences), prints "IMPORTED <total> <stored> <failed>", then waits for a line on standard
// input (or its end) and returns from main, with the pass wherever it has got to. Built with the C
// library's allocator, which aborts on memory freed twice or written after it was freed.
//
//   cover_pass_exit_helper <file> <site address>

#include "kit/persistence/CoreDataAuthorRepository.h"
#include "kit/persistence/CoreDataBookRepository.h"
#include "kit/persistence/CoreDataCategoryRepository.h"
#include "kit/persistence/CoreDataContactRepository.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "kit/persistence/CoreDataSeriesRepository.h"
#include "kit/persistence/CoreDataTagRepository.h"
#include "kit/remote/GoogleBooksBookRepository.h"
#include "kit/transfer/LocalImportService.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/UrlSession.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <future>
#include <iostream>
#include <string>

using namespace shelvara;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: cover_pass_exit_helper <file> <site address>\n");
        return 2;
    }
    QFile file(arguments.at(1));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments.at(1)));
        return 2;
    }
    const QByteArray data = file.readAll();

    // As the application's repository factory builds them.
    auto store = std::make_shared<DataPersistorService>();
    auto books = CoreDataBookRepository::create(store, std::make_shared<CoreDataTagRepository>(store),
                                                std::make_shared<CoreDataSeriesRepository>(store),
                                                std::make_shared<CoreDataContactRepository>(store),
                                                std::make_shared<CoreDataAuthorRepository>(store),
                                                std::make_shared<CoreDataCategoryRepository>(store),
                                                std::make_shared<CoreDataProgressRepository>(store), nullptr,
                                                platform::NotificationCenter::defaultCenter());
    const QString site = arguments.at(2);
    auto catalogue = std::make_shared<GoogleBooksBookRepository>(nullptr, nullptr, nullptr, site, site,
                                                                 QString(), platform::UrlSession::shared());
    CoverLookupSettings settings;
    settings.webAddress = QUrl(site);
    settings.contentAddress = QUrl(site);
    auto service = std::make_shared<LocalImportService>(
        books, catalogue, nullptr, platform::UrlSession::shared(), settings, CoverLookupLimits(),
        std::shared_ptr<platform::UserDefaults>(&platform::UserDefaults::standard(),
                                                [](platform::UserDefaults*) {}));

    std::promise<platform::Result<ImportResponse>> imported;
    const ImportHeaders headers =
        service->fillImportHeaders(service->csvHeaders(data).value_or(QStringList()));
    service->csvImport(data, headers, [&](platform::Result<ImportResponse> response) {
        imported.set_value(std::move(response));
    });
    const platform::Result<ImportResponse> response = imported.get_future().get();
    if (!response) {
        std::fprintf(stderr, "the import failed: %s\n", qPrintable(response.error().description()));
        return 2;
    }
    std::printf("IMPORTED %lld %lld %lld\n", static_cast<long long>(response->total),
                static_cast<long long>(response->success), static_cast<long long>(response->failure));
    std::fflush(stdout);

    // "settle": the store's queue first runs what it holds (the end of the import, the pass's first read),
    // so that the program ends while the pass reads on; anything else, or the end of the input: the end.
    std::string line;
    while (std::getline(std::cin, line) && line == "settle")
        store->privateManagedObjectContext()->performAndWait([] {});
    return 0;
}

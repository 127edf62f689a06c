#include "PersistenceTestSupport.h"

#include "support/TestEnvironment.h"

namespace persistencetest {

QString useFreshGroupContainer() {
    const QString folder = testsupport::makeTempDir() + QStringLiteral("/group");
    qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
    return folder;
}

namespace {

Library build(const QString& folder, bool useDefaultCenter) {
    Library library;
    library.folder = folder;
    library.service = std::make_shared<DataPersistorService>();
    library.tags = std::make_shared<CoreDataTagRepository>(library.service);
    library.series = std::make_shared<CoreDataSeriesRepository>(library.service);
    library.contacts = std::make_shared<CoreDataContactRepository>(library.service);
    library.authors = std::make_shared<CoreDataAuthorRepository>(library.service);
    library.categories = std::make_shared<CoreDataCategoryRepository>(library.service);
    library.progress = std::make_shared<CoreDataProgressRepository>(library.service);
    if (useDefaultCenter)
        library.center = std::shared_ptr<platform::NotificationCenter>(
            &platform::NotificationCenter::defaultCenter(), [](platform::NotificationCenter*) {});
    else {
        // Kept for the whole run: work still queued may outlive the test that made the centre.
        static std::vector<std::shared_ptr<platform::NotificationCenter>>* centers =
            new std::vector<std::shared_ptr<platform::NotificationCenter>>();
        library.center = std::make_shared<platform::NotificationCenter>();
        centers->push_back(library.center);
    }
    library.books = CoreDataBookRepository::create(library.service, library.tags, library.series,
                                                   library.contacts, library.authors, library.categories,
                                                   library.progress, nullptr, *library.center);
    return library;
}

} // namespace

Library Library::open(bool useDefaultCenter) {
    return build(useFreshGroupContainer(), useDefaultCenter);
}

Library Library::openCurrent(bool useDefaultCenter) {
    return build(qEnvironmentVariable("SHELVARA_GROUP_CONTAINER"), useDefaultCenter);
}

Library Library::sibling(bool useDefaultCenter) const {
    return build(folder, useDefaultCenter);
}

void Library::onStore(const std::function<void(platform::ManagedObjectContext&)>& block) const {
    auto context = service->privateManagedObjectContext();
    context->performAndWait([&] { block(*context); });
}

Book makeBook(const QString& id, const QString& title) {
    Book book(std::optional<QString>(id), nullptr);
    book.title = title;
    book.state = BookState::library;
    return book;
}

} // namespace persistencetest

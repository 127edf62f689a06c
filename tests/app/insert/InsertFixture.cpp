/*
 * Builds the test objects and the data they serve: the repository pointed at the local server, the
 * factory and form flow on top of it, and the JSON body of a catalogue answer. Order matters in
 * the set-up, since settings and stored books have to be in place before the objects that read
 * them start. The lookups by id wait for the asynchronous answer and turn a failure into an empty
 * result.
 */
#include "InsertFixture.h"

#include "app/shell/window/MainNavigationController.h"
#include "kit/remote/LocalBookRepositoryLookup.h"
#include "kit/remote/RemoteSettings.h"

#include <QJsonArray>
#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace inserttest {

Library::Library() {
    catalogue = std::make_shared<GoogleBooksBookRepository>(
        nullptr, std::make_shared<LocalBookRepositoryLookup>(store.books), nullptr, server.baseAddress(),
        server.baseAddress(), QString(), session);
}

std::optional<Book> Library::stored(const QString& id) const {
    const auto answer = persistencetest::await<QList<Book>>(
        [&](auto done) { store.books->fetch(BookListRequest(BookListRequest::Books::withIds({id})), done); });
    if (!answer || answer->isEmpty())
        return std::nullopt;
    return answer->first();
}

// Percent-decodes each value, so isbn%3A9780441013593 is listed as isbn:9780441013593. A plus sign
// is kept as it is, and requests without a q add nothing.
QStringList Library::queries() const {
    QStringList found;
    for (const auto& request : server.requests())
        for (const auto& [name, value] : request.rawQueryItems())
            if (name == "q")
                found << QUrl::fromPercentEncoding(value);
    return found;
}

App::App(std::shared_ptr<platform::UrlSession> session) {
    defaults = std::make_unique<platform::UserDefaults>(testsupport::makeTempDir() + u"/defaults.json"_qs);
    // The address is stored before the factory exists, so the factory cannot pick up a different
    // one.
    defaults->set(RemoteSettings::googleBooksAddressKey, library.server.baseAddress());
    AppRepositoryFactory::Environment environment;
    environment.userDefaults = defaults.get();
    environment.dataPersistorService = library.store.service;
    environment.urlSession = std::move(session);
    factory = std::make_shared<AppRepositoryFactory>(environment);
}

std::optional<Book> App::stored(const QString& id) const {
    const auto answer = persistencetest::await<QList<Book>>([&](auto done) {
        factory->localBookRepository()->fetch(BookListRequest(BookListRequest::Books::withIds({id})), done);
    });
    if (!answer || answer->isEmpty())
        return std::nullopt;
    return answer->first();
}

// ASSERT_TRUE needs a void function and returns from this one alone: after a failed insert the
// calling test is marked as failed but carries on.
void App::store(const Book& book) {
    ASSERT_TRUE(
        persistencetest::await<bool>([&](auto done) { factory->localBookRepository()->insert(book, true, done); }));
    testsupport::drainMainQueue();
}

Host::Host(QSize size) : navigation(platform::ViewController::make<MainNavigationController>()) {
    window.resize(size);
    navigation->view()->setParent(&window);
    navigation->view()->resize(size);
}

void Host::show() {
    window.show();
    // The pair tells the controller that it appeared; both calls are needed to complete the
    // transition.
    navigation->beginAppearanceTransition(true, false);
    navigation->endAppearanceTransition();
    testsupport::drainMainQueue();
}

Parent::Parent() : BaseCoordinator(platform::ViewController::make<MainNavigationController>()) {}

FormFlow::FormFlow(const std::optional<Book>& book, bool storeFirst,
                   std::shared_ptr<platform::UrlSession> session)
    : app(std::move(session)) {
    // The book goes into the store before the coordinator starts, so the form opens on a book that
    // already exists there. Without a book, storeFirst has no effect.
    if (book && storeFirst)
        app.store(*book);
    coordinator = std::make_shared<InsertCoordinator>(host.navigation, app.factory, book);
    coordinator->setParentCoordinator(parent);
    parent->childCoordinators().push_back(coordinator);
    coordinator->start();
    host.show();
    screen = coordinator->rootScreen();
}

FormFlow::~FormFlow() {
    // Runs before the members are destroyed, so the screen is torn down while its host and factory
    // are still there.
    if (screen)
        screen->tearDown();
}

// An empty field leaves its key out instead of writing an empty string: a volume with just an id
// and a title gets a volumeInfo holding the title alone. totalItems is the number of entries
// passed in.
QByteArray volumes(const QList<Volume>& entries) {
    QJsonArray items;
    for (const Volume& entry : entries) {
        QJsonObject info{{QStringLiteral("title"), entry.title}};
        if (!entry.authors.isEmpty())
            info.insert(QStringLiteral("authors"), QJsonArray::fromStringList(entry.authors));
        if (!entry.publisher.isEmpty())
            info.insert(QStringLiteral("publisher"), entry.publisher);
        if (!entry.description.isEmpty())
            info.insert(QStringLiteral("description"), entry.description);
        if (!entry.isbn13.isEmpty())
            info.insert(QStringLiteral("industryIdentifiers"),
                        QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("ISBN_13")},
                                               {QStringLiteral("identifier"), entry.isbn13}}});
        items.append(QJsonObject{{QStringLiteral("kind"), QStringLiteral("books#volume")},
                                 {QStringLiteral("id"), entry.id},
                                 {QStringLiteral("volumeInfo"), info}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("kind"), QStringLiteral("books#volumes")},
                                     {QStringLiteral("totalItems"), items.size()},
                                     {QStringLiteral("items"), items}})
        .toJson();
}

QStringList FakeBookForm::quoteTexts() const {
    QStringList texts;
    for (const Quote& quote : quotes)
        texts << quote.text();
    return texts;
}

// Joins the sections in order, so the index runs on across them: after a section of two rows,
// index 2 is the first row of the next.
std::vector<SelectableItem> FakeSelectableListView::rows() const {
    std::vector<SelectableItem> all;
    for (const auto& section : sections)
        all.insert(all.end(), section.items.begin(), section.items.end());
    return all;
}

QStringList FakeSelectableListView::titles() const {
    QStringList list;
    for (const auto& item : rows())
        list << item.title;
    return list;
}

QStringList FakeSelectableListView::codes() const {
    QStringList list;
    for (const auto& item : rows())
        list << item.id;
    return list;
}

} // namespace inserttest

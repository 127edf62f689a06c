/*
 * Puts a book library on a temporary folder and turns its callback-based repository calls into
 * blocking ones for tests. The repositories share one persistence service, and the catalogue looks
 * up local books through the same book repository that store and stored use, so a stored book is
 * within its reach. volumes builds the JSON for a catalogue answer, and queries reads back which
 * searches reached the server. The remaining methods flatten what the recording views were given
 * into plain lists that a test can compare in one assertion.
 */
#include "SearchFixture.h"

#include "kit/persistence/CoreDataAuthorRepository.h"
#include "kit/persistence/CoreDataCategoryRepository.h"
#include "kit/persistence/CoreDataContactRepository.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "kit/persistence/CoreDataSeriesRepository.h"
#include "kit/persistence/CoreDataTagRepository.h"
#include "kit/remote/LocalBookRepositoryLookup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <gtest/gtest.h>
#include <mutex>

namespace searchtest {

Library::Library() {
    // The variable belongs to the whole process, so a Library built later replaces the value. It
    // is set before the service is constructed, so that the service cannot start on an earlier
    // folder.
    const QString folder = testsupport::makeTempDir() + QStringLiteral("/group");
    qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
    service = std::make_shared<DataPersistorService>();
    auto tags = std::make_shared<CoreDataTagRepository>(service);
    books = CoreDataBookRepository::create(service, tags, std::make_shared<CoreDataSeriesRepository>(service),
                                           std::make_shared<CoreDataContactRepository>(service),
                                           std::make_shared<CoreDataAuthorRepository>(service),
                                           std::make_shared<CoreDataCategoryRepository>(service),
                                           std::make_shared<CoreDataProgressRepository>(service), nullptr,
                                           platform::NotificationCenter::defaultCenter());
    // The session and the server already exist here, because members are initialised before the
    // constructor body runs. The lookup needs books, so the catalogue has to be built last.
    catalogue = std::make_shared<GoogleBooksBookRepository>(
        nullptr, std::make_shared<LocalBookRepositoryLookup>(books), nullptr, server.baseAddress(),
        server.baseAddress(), QString(), session);
}

void Library::store(const QList<Book>& list) {
    // Guards done, because the insert callbacks may arrive on another thread than the one that
    // waits.
    std::mutex mutex;
    int done = 0;
    for (const Book& book : list)
        books->insert(book, true, [&](platform::Result<bool> result) {
            // A failed insert is reported but still counted below, so the wait ends instead of
            // running until it gives up.
            EXPECT_TRUE(result.has_value());
            std::lock_guard lock(mutex);
            ++done;
        });
    // Inserts are all started before this single wait. With three books it ends when done reaches
    // 3; with an empty list 0 == 0 holds at once.
    testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return done == list.size();
    });
    // Comes after the wait, so that work the inserts have put on the main queue is dealt with
    // before the test goes on.
    testsupport::drainMainQueue();
}

std::optional<Book> Library::stored(const QString& id) const {
    std::mutex mutex;
    // Two layers: the optional tells whether the callback has run at all, the Result inside it
    // whether the fetch succeeded.
    std::optional<platform::Result<QList<Book>>> answer;
    books->fetch(BookListRequest(BookListRequest::Books::withIds({id})),
                 [&](platform::Result<QList<Book>> result) {
                     std::lock_guard lock(mutex);
                     answer = std::move(result);
                 });
    testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return answer.has_value();
    });
    // The lock taken inside the wait is released on each check, so reading the answer needs its
    // own.
    std::lock_guard lock(mutex);
    // The order of the tests matters: the Result may be looked at only once there is an answer,
    // and the list only once the Result holds one. No answer, a failed fetch and an unknown id all
    // come out as nullopt.
    if (!answer || !*answer || (*answer)->isEmpty())
        return std::nullopt;
    return (*answer)->first();
}

QStringList Library::queries() const {
    QStringList found;
    // A request without a "q" adds nothing, so the list can be shorter than the number of
    // requests.
    for (const auto& request : server.requests())
        for (const auto& [name, value] : request.rawQueryItems())
            if (name == "q")
                found << QUrl::fromPercentEncoding(value);
    // Percent decoding leaves a plus sign alone: "red%20fox" becomes "red fox", while "red+fox"
    // stays as it is.
    return found;
}

QByteArray volumes(const QList<std::tuple<QString, QString, QString>>& entries) {
    QJsonArray items;
    for (const auto& [id, title, isbn] : entries) {
        // Only title, description and ISBN vary; the author is the same for each volume. Title
        // "Dune" gives the description "About Dune".
        QJsonObject info{{QStringLiteral("title"), title},
                         {QStringLiteral("authors"), QJsonArray{QStringLiteral("Mara Vell")}},
                         {QStringLiteral("description"), QString(QStringLiteral("About ") + title)},
                         {QStringLiteral("imageLinks"),
                          QJsonObject{{QStringLiteral("thumbnail"), QStringLiteral("http://127.0.0.1:1/t")},
                                      {QStringLiteral("small"), QStringLiteral("http://127.0.0.1:1/s")}}}};
        // With an empty ISBN the key is left out altogether, rather than sent with an empty
        // identifier.
        if (!isbn.isEmpty())
            info.insert(QStringLiteral("industryIdentifiers"),
                        QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("ISBN_13")},
                                               {QStringLiteral("identifier"), isbn}}});
        items.append(QJsonObject{{QStringLiteral("kind"), QStringLiteral("books#volume")},
                                 {QStringLiteral("id"), id},
                                 {QStringLiteral("volumeInfo"), info}});
    }
    // totalItems is the number of entries given, so the answer announces no further results. An
    // empty list yields 0 and an empty items array, not a missing one.
    return QJsonDocument(QJsonObject{{QStringLiteral("kind"), QStringLiteral("books#volumes")},
                                     {QStringLiteral("totalItems"), items.size()},
                                     {QStringLiteral("items"), items}})
        .toJson();
}

Book makeBook(const QString& id, const QString& title, BookState state) {
    Book book(id, nullptr);
    book.title = title;
    book.state = state;
    return book;
}

void FakeBookListView::call(const QString& what) {
    calls << what;
    constexpr qsizetype kept = 30;
    // Drops the oldest entries: the 31st call makes the size 31, so 31 - 30 = 1 entry goes from
    // the front. Positions in calls therefore shift once 30 have been logged.
    if (calls.size() > kept)
        calls.remove(0, calls.size() - kept);
}

void FakeBookListView::reloadBooks(const QList<Book>& books, bool, bool, bool, bool, bool, bool) {
    // Keeps the full list for assertions; the text built below is only for the log, where a book
    // without a title shows as an empty one.
    reloads.push_back(books);
    QStringList shown;
    for (const Book& book : books)
        shown << QStringLiteral("%1 [%2]").arg(book.title.value_or(QString()), rawValue(book.state));
    call(QStringLiteral("reloadBooks(%1)").arg(shown.join(QStringLiteral(", "))));
}

QStringList FakeBookListView::shownTitles() const {
    QStringList titles;
    // A book without a title gives an empty string, so positions match those in shown().
    for (const Book& book : shown())
        titles << book.title.value_or(QString());
    return titles;
}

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

SelectableItem FakeSelectableListView::row(const QString& title) const {
    // With duplicate titles the first row in section order wins.
    for (const auto& item : rows())
        if (item.title == title)
            return item;
    // Records a failure without leaving the function, since a fatal assertion cannot be used where
    // a value is returned. The test goes on with a default item.
    ADD_FAILURE() << "no row " << title.toStdString();
    return {};
}

QList<int> FakeFilterView::counts() const {
    QList<int> list;
    // Book fields come before personal ones; before the first show both lists are empty and so is
    // the result.
    for (const auto& item : bookFields + personalFields)
        list << item.count;
    return list;
}

QStringList FakeGroupedView::titles() const {
    QStringList list;
    // Title and description are joined into one string, so a single comparison covers both: "Dune"
    // and "2 books" give "Dune | 2 books".
    for (const auto& item : items)
        list << item.title + u" | "_qs + item.description;
    return list;
}

} // namespace searchtest

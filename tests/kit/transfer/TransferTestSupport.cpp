/*
 * Builds store-backed libraries in temporary folders and supplies the books, cover addresses and
 * page markup for the transfer tests. open() picks a folder and leaves the building to reopened(),
 * which connects a new store service to a full set of repositories. The folder is passed on
 * through an environment variable shared by the whole process, so each opening replaces the value
 * for whatever reads it next. store() fills a library through its repository and then edits the
 * rows through the store's context, while all() reads the books back.
 */
#include "TransferTestSupport.h"

#include "kit/persistence/CDBook.h"
#include "platform/net/UrlSession.h"
#include "support/TestEnvironment.h"

#include <random>
#include <vector>

namespace transfertest {

using namespace shelvara;

TransferLibrary TransferLibrary::open() {
    // This object only carries the folder; its service and repositories stay null, and the filled
    // one comes from reopened().
    TransferLibrary library;
    library.folder = testsupport::makeTempDir() + QStringLiteral("/group");
    return library.reopened();
}

TransferLibrary TransferLibrary::reopened() const {
    // Has to be set before the service below is made, since the service gets no folder as an
    // argument.
    qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
    TransferLibrary library;
    library.folder = folder;
    library.service = std::make_shared<DataPersistorService>();
    // Kept for the whole run: work still queued may outlive the test that made the centre.
    static auto* centers = new std::vector<std::shared_ptr<platform::NotificationCenter>>();
    library.center = std::make_shared<platform::NotificationCenter>();
    // The repository is handed the centre itself, not the shared pointer, so this list keeps it
    // alive once the TransferLibrary is gone.
    centers->push_back(library.center);
    library.books = CoreDataBookRepository::create(
        library.service, std::make_shared<CoreDataTagRepository>(library.service),
        std::make_shared<CoreDataSeriesRepository>(library.service),
        std::make_shared<CoreDataContactRepository>(library.service),
        std::make_shared<CoreDataAuthorRepository>(library.service),
        std::make_shared<CoreDataCategoryRepository>(library.service),
        std::make_shared<CoreDataProgressRepository>(library.service), nullptr, *library.center);
    return library;
}

// A failed fetch marks the test as failed but still returns an empty list, so the caller runs on.
// Inside the lambda, this-> is needed because the local variable hides the member of the same
// name.
QList<Book> TransferLibrary::all() const {
    const auto books = await<QList<Book>>([this](auto completion) {
        this->books->fetch(BookListRequest().ordered(BookListRequest::Order::title), completion);
    });
    if (!books) {
        ADD_FAILURE() << "fetch failed: " << books.error().description().toStdString();
        return {};
    }
    return *books;
}

void TransferLibrary::onStore(const std::function<void(platform::ManagedObjectContext&)>& block) const {
    auto context = service->privateManagedObjectContext();
    // Capturing by reference is enough, because performAndWait returns only after the block has
    // run.
    context->performAndWait([&] { block(*context); });
}

std::shared_ptr<GoogleBooksBookRepository> catalogue() {
    // The service address is on the loopback interface, so a search made by mistake would not
    // leave this machine.
    return std::make_shared<GoogleBooksBookRepository>(nullptr, nullptr, nullptr,
                                                       QStringLiteral("http://127.0.0.1:1"), coverHost,
                                                       QString(), std::make_shared<platform::UrlSession>());
}

QString coverAddress(const QString& volumeId) {
    return coverHost + QStringLiteral("/books/content?id=") + volumeId +
           QStringLiteral("&printsec=frontcover&img=1&zoom=1");
}

// Only the last image is both live markup and a front cover. The ones in the script and the
// comment carry printsec=frontcover but are not elements of the page, the upper-case one is a back
// cover, and the logo has a relative address. In the real elements the ampersands are escaped as
// &amp;, so the address has to be unescaped before use.
QByteArray bookPage(const QString& contentAddress, const QString& volumeId) {
    const QString content = contentAddress + QStringLiteral("/books/content?id=");
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Dune – Frank Herbert</title>"
               "<script>var cover = '<img src=\"%1SCRIPTID&printsec=frontcover\">';</script></head>"
               "<body><!-- <img src=\"%1COMMENTID&printsec=frontcover\"> -->"
               "<img src=\"/googlebooks/images/logo.png\" alt=\"Books\">"
               "<IMG SRC=\"%1OTHERID&amp;printsec=backcover&amp;img=1\">"
               "<div><p>Über dieses Buch</p><img alt=\"cover\" src=\"%1%2&amp;printsec=frontcover&amp;img=1"
               "&amp;zoom=1&amp;edge=curl\"></div></body></html>")
        .arg(content, volumeId)
        .toUtf8();
}

// For "vid=ISBN0441013597", ISBN starts at 4, so the text from 8 on is taken and gives
// "V0441013597". The query has to contain ISBN, and anything after the number would become part of
// the id.
QString volumeFor(const QByteArray& query) {
    return QStringLiteral("V") + QString::fromLatin1(query.mid(query.indexOf("ISBN") + 4));
}

namespace {

QDateTime localNoon(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(12, 0));
}

} // namespace

QList<Book> exportLibrary() {
    Book dune(QStringLiteral("9780441013593"), nullptr);
    dune.googleId = QStringLiteral("B1hSG45JCX4C");
    dune.goodreadsId = QStringLiteral("234225");
    dune.isbn10 = QStringLiteral("0441013597");
    dune.isbn13 = QStringLiteral("9780441013593");
    dune.title = QStringLiteral("Dune");
    dune.authorList = {Author(QStringLiteral("a1"), QStringLiteral("Frank"), QStringLiteral("Herbert"))};
    dune.language = QStringLiteral("en");
    dune.publisher = QStringLiteral("Ace");
    dune.categoryList = {Category(QStringLiteral("c1"), QStringLiteral("Fiction")),
                         Category(QStringLiteral("c2"), QStringLiteral("Science Fiction"))};
    dune.tagList = {Tag(QStringLiteral("t1"), QStringLiteral("favourites"), std::nullopt, 1),
                    Tag(QStringLiteral("t2"), QStringLiteral("sci-fi"), std::nullopt, 1)};
    dune.releaseDate = localNoon(2005, 8, 2);
    dune.startReadingDate = localNoon(2020, 1, 2);
    dune.endReadingDate = localNoon(2020, 1, 31);
    // Quotes, a semicolon and a line break in one text, each of which breaks a semicolon-separated
    // row unless the field is quoted.
    dune.description = QStringLiteral("A \"desert\" planet;\nspice.");
    dune.averageRating = 4.0;
    dune.pageCount = 604;
    dune.state = BookState::library;
    dune.readStatus = ReadStatus::read;
    dune.personalComment = QStringLiteral("Re-read; loved it");

    Book leftHand(QStringLiteral("id;2"), nullptr);
    // An identifier with a semicolon and a quote, so escaping is needed outside the free texts as
    // well.
    leftHand.goodreadsId = QStringLiteral("18;\"423");
    leftHand.isbn10 = QStringLiteral("044100556X");
    leftHand.title = QStringLiteral("the \"Left\" Hand");
    leftHand.authorList = {
        Author(QStringLiteral("a2"), QStringLiteral("Ursula K."), QStringLiteral("Le Guin")),
        Author(QStringLiteral("a3"), std::nullopt, QStringLiteral("Anon"))};
    leftHand.averageRating = 4.25;
    leftHand.state = BookState::wishlist;

    Book zebra(QStringLiteral("zebra-1"), nullptr);
    zebra.title = QStringLiteral("Zebra");
    zebra.state = BookState::library;
    zebra.readStatus = ReadStatus::reading;

    Book untitled(QStringLiteral("untitled-4"), nullptr);
    untitled.authorList = {Author(QStringLiteral("a4"), QStringLiteral("Hidden"), QStringLiteral("Writer"))};
    untitled.state = BookState::library;

    Book nowhere(QStringLiteral("nowhere-5"), nullptr);
    nowhere.title = QStringLiteral("Nowhere");
    // Not in title order, so a sorted result shows that sorting took place.
    return {zebra, nowhere, leftHand, untitled, dune};
}

// Stores the books with fixed creation and change times.
QString numberedTitlePrefix(int number) {
    // 42 gives "No. 000042". The zeros make text order equal number order up to 999999.
    return QStringLiteral("No. %1").arg(number, 6, 10, QLatin1Char('0'));
}

QList<Book> numberedLibrary(int count) {
    static const QStringList words = {
        u"river"_qs,   u"Silent"_qs,  u"garden"_qs, u"night"_qs,    u"Empire"_qs, u"glass"_qs, u"winter"_qs,
        u"stone"_qs,   u"letters"_qs, u"ocean"_qs,  u"shadow"_qs,   u"Città"_qs,  u"Über"_qs,  u"naïve"_qs,
        u"orchard"_qs, u"crown"_qs,   u"paper"_qs,  u"mountain"_qs, u"of"_qs,     u"the"_qs,   u"Ærø"_qs};
    // The fixed seed makes the sequence repeat on every call. Each draw moves the later ones on,
    // so adding, removing or reordering one changes all the books that follow.
    std::mt19937 random(60);
    const auto phrase = [&](int length) {
        QStringList parts;
        for (int i = 0; i < length; ++i)
            parts.append(words[int(random() % words.size())]);
        return parts.join(u' ');
    };
    // Writers are shared by many books, as in a real library.
    QList<Author> writers;
    // The number at the end of the second name part keeps the writers distinct even when the drawn
    // words are the same.
    for (int w = 0; w < 2000; ++w)
        writers.append(
            Author(QStringLiteral("numbered-writer-%1").arg(w), phrase(1), phrase(1) + QString::number(w)));
    QList<Book> books;
    books.reserve(count);
    for (int i = 0; i < count; ++i) {
        Book book(QStringLiteral("numbered-%1").arg(i), nullptr);
        // Books 7, 60, 113 and so on get 25 to 44 words; the others get one to eight.
        const int length = i % 53 == 7 ? 25 + int(random() % 20) : 1 + int(random() % 8);
        // Books 11, 100, 189 and so on keep no title.
        if (i % 89 != 11)
            book.title = numberedTitlePrefix(i) + u' ' + phrase(length);
        // Draws none to three authors; the same writer can be drawn twice for one book.
        for (int a = int(random() % 4); a > 0; --a)
            book.authorList.append(writers[int(random() % writers.size())]);
        if (random() % 3 != 0)
            book.publisher = phrase(2) + QStringLiteral(" Press");
        // Days stop at 28, so the date exists in every month; years run from 1900 to 2024.
        if (random() % 4 != 0)
            book.releaseDate =
                localNoon(1900 + int(random() % 125), 1 + int(random() % 12), 1 + int(random() % 28));
        // The test for no list comes first and wins where both match: book 393 leaves 5 when
        // divided by 97 and 3 when divided by 5, and ends up in no list.
        book.state = i % 97 == 5 ? BookState::none : i % 5 == 3 ? BookState::wishlist : BookState::library;
        books.append(std::move(book));
    }
    return books;
}

// The assertions end only this function, or only the lambda below, so after a failure the calling
// test goes on unless it checks for one.
void store(const TransferLibrary& library, const QList<Book>& books) {
    const auto inserted =
        await<ImportResponse>([&](auto completion) { library.books->insert(books, completion); });
    ASSERT_TRUE(inserted);
    ASSERT_EQ(inserted->success, books.size());
    library.onStore([](platform::ManagedObjectContext& context) {
        // The request has no filter, so books stored by an earlier call get the same fixed times
        // as the new ones.
        const auto rows = context.fetch(CDBook::fetchRequest());
        ASSERT_TRUE(rows);
        for (const auto& row : *rows) {
            auto book = std::static_pointer_cast<CDBook>(row);
            book->setCreatedAt(QDateTime::fromMSecsSinceEpoch(1600000000500));
            book->setUpdatedAt(QDateTime::fromSecsSinceEpoch(1700000000));
        }
        // Without the save, the new times would stay in this context and not reach the store.
        ASSERT_TRUE(context.save());
    });
}

} // namespace transfertest

/*
 * Builds a library on disk and opens presenters on it for the tests to drive. Seeding and
 * read-back go straight to the local repositories, with await turning their completion callbacks
 * into plain results, while the book service is built on repositories from the same factory.
 * PresenterFixture::open attaches a presenter to the fake view and waits until the first chart
 * reload and series call have landed there, so records the presenter should load go in before it.
 * The failing service either answers with an error of its own or forwards to the real one,
 * depending on flags the test sets.
 */
#include "DetailsFixture.h"

#include "kit/model/Preferences.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/LocalProgressRepository.h"
#include "kit/persistence/PersistenceTestSupport.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QPainter>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace detailstest {

using persistencetest::await;

QDateTime testNow() {
    return QDateTime(QDate(2024, 3, 15), QTime(10, 0), QTimeZone::utc());
}

// Noon falls two hours after the clock time of testNow(), so march(15) already lies in the future;
// days up to 14 are in the past.
QDateTime march(int day) {
    return QDateTime(QDate(2024, 3, day), QTime(12, 0), QTimeZone::utc());
}

void settle() {
    EXPECT_TRUE(testsupport::settle());
}

DetailsLibrary::DetailsLibrary()
    : calendar([] { return testNow(); }, QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates)) {
    const QString folder = testsupport::makeTempDir();
    // qputenv changes the whole process, so the library constructed last decides the folder. It is
    // set before the factory is created, so the factory starts out with this folder in place.
    qputenv("SHELVARA_GROUP_CONTAINER", (folder + QStringLiteral("/group")).toUtf8());
    defaults = std::make_unique<platform::UserDefaults>(folder + QStringLiteral("/defaults.json"));
    AppRepositoryFactory::Environment environment;
    // The factory gets a raw pointer; ownership stays with the defaults member.
    environment.userDefaults = defaults.get();
    factory = std::make_shared<AppRepositoryFactory>(environment);
    bookService =
        std::make_shared<BookService>(factory->localBookRepository(), factory->localProgressRepository(),
                                      nullptr, factory->amazonRepository(), calendar);
}

// ASSERT_TRUE leaves this function only. After a failed insert the calling test is marked failed
// but runs on.
void DetailsLibrary::addBook(const Book& book) {
    auto books = factory->localBookRepository();
    auto result = await<bool>([&](auto done) { books->insert(book, true, done); });
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
}

void DetailsLibrary::addProgress(const Progress& record) {
    auto repository = factory->localProgressRepository();
    auto result = await<bool>([&](auto done) { repository->upsert(record, done); });
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
}

// A failed fetch and an unknown id both come back as nullopt, so a test cannot tell them apart
// here.
std::optional<Book> DetailsLibrary::stored(const QString& id) {
    auto books = factory->localBookRepository();
    auto result = await<QList<Book>>(
        [&](auto done) { books->fetch(BookListRequest(BookListRequest::Books::withIds({id})), done); });
    if (!result || result->isEmpty())
        return std::nullopt;
    return result->first();
}

// A failed fetch gives an empty list, the same as a book without records.
QList<Progress> DetailsLibrary::progress(const QString& bookId) {
    auto repository = factory->localProgressRepository();
    auto result = await<QList<Progress>>([&](auto done) { repository->fetch(bookId, done); });
    return result ? *result : QList<Progress>();
}

QImage coverImage(const QColor& colour, const QString& title) {
    QImage image(400, 600, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font;
    font.setPixelSize(44);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect().adjusted(30, 60, -30, -60),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, title);
    painter.fillRect(QRect(30, 520, 340, 6), Qt::white);
    return image;
}

// Runs the first action with this title and returns true even if it has no handler; false means no
// such button. The alert is not cleared, so choosing again runs the handler again.
bool FakeDetailsView::choose(const QString& buttonTitle) {
    for (const auto& action : alertActions)
        if (action.title == buttonTitle) {
            if (action.handler)
                action.handler();
            return true;
        }
    return false;
}

void FailingBookService::deleteBook(const Book& book, Completion<bool> completion) {
    // Counted before the flag is looked at, so refused deletions count too. The failure is
    // delivered before this call returns.
    ++deletions;
    if (failDeletions) {
        completion(platform::fail(platform::Error::generic(QStringLiteral("the store is read-only"))));
        return;
    }
    m_inner->deleteBook(book, std::move(completion));
}

void FailingBookService::chartData(const Book& book, ReadStatus readStatus,
                                   Completion<ChartData> completion) {
    if (failCharts) {
        completion(platform::fail(platform::Error::generic(QStringLiteral("no records"))));
        return;
    }
    m_inner->chartData(book, readStatus, std::move(completion));
}

void FailingBookService::update(const Book& from, const Book& to, const std::optional<Progress>& oldProgress,
                                const std::optional<Progress>& updatedProgress, Completion<bool> completion) {
    ++updates;
    if (failUpdates) {
        // Unlike the other two failures, this one arrives through the main queue after update has
        // returned, so a test must let the queue run before checking the outcome. The lambda holds
        // its own copy of the completion.
        platform::DispatchQueue::main().async([completion] {
            completion(platform::fail(platform::Error::generic(QStringLiteral("the disk is full"))));
        });
        return;
    }
    m_inner->update(from, to, oldProgress, updatedProgress, std::move(completion));
}

PresenterFixture::PresenterFixture() {
    // The callback captures this, so the fixture must stay at its address while feedback is in
    // use. Both lists grow together: notices[i] belongs to noticeDetails[i].
    feedback =
        std::make_shared<HapticFeedbackService>(true, [this](const QString& text, const QString& detail) {
            notices << text;
            noticeDetails << detail;
        });
}

std::shared_ptr<NewBookDetailsPresenter> PresenterFixture::open(const Book& book) {
    auto presenter = std::make_shared<NewBookDetailsPresenter>(
        book, true, service, review, feedback, coordinator, library.calendar, library.defaults.get());
    presenter->attach(view);
    // The counters on the shared view are not reset, so for a second open on the same fixture this
    // wait can pass at once and settle() does the waiting. EXPECT is used because ASSERT cannot
    // return from a function with a result.
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return view->editor.chartReloads > 0 && view->seriesCalls > 0; }));
    settle();
    return presenter;
}

qint64 PresenterFixture::addedBooksCount() const {
    return Preferences(*library.defaults).addedBooksCount();
}

} // namespace detailstest

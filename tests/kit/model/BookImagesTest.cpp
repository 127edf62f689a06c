/*
 * Checks where a book's picture comes from and how it reaches the caller. The getters prefer the
 * local cover, then a download through the repository, and the placeholder variants draw a cover
 * when neither gives a picture. A fake repository records requests and cancellations, while a
 * recorder stores the result, the delivering thread and the number of calls. Since some answers
 * arrive before the getter returns and others from the background, tests wait on the call counter
 * before reading the result.
 */
#include "kit/model/Book.h"
#include "kit/model/ImageHelpers.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

using namespace shelvara;

namespace {

// An error type of the test's own, so that a download error passed through can be told apart from
// one raised by the book.
enum class FakeDownloadError { failed };

// Answers from a table of pictures, at once on the calling thread; unknown addresses fail. It can also hold
// requests back until the test releases them, to play a download that is cancelled.
class FakeImageRepository : public ImageRepository {
public:
    // The lock covers only the bookkeeping and is released before answering. A completion may lead
    // to another request, as when a wide cover falls back to the thumbnail, and locking a
    // std::mutex twice on one thread is undefined.
    void get(const QString& url, Completion completion) override {
        {
            std::lock_guard lock(mutex);
            requested.append(url);
            if (holdRequests) {
                held.append({url, std::move(completion)});
                return;
            }
        }
        answer(url, completion);
    }
    // Notes the address even when nothing is held for it, then fails the first held request with
    // that address. The completion is taken out of the list under the lock and called after it is
    // released, so it can come back into the repository. Further requests for the same address
    // stay held.
    void cancel(const QString& url) override {
        Completion pending;
        {
            std::lock_guard lock(mutex);
            cancelled.append(url);
            for (qsizetype i = 0; i < held.size(); ++i) {
                if (held[i].first == url) {
                    pending = held.takeAt(i).second;
                    break;
                }
            }
        }
        if (pending)
            pending(platform::fail(FakeDownloadError::failed));
    }
    void answer(const QString& url, const Completion& completion) {
        if (pictures.contains(url))
            completion(pictures.value(url));
        else
            completion(platform::fail(FakeDownloadError::failed));
    }

    std::mutex mutex;
    QHash<QString, QImage> pictures;
    QStringList requested;
    QStringList cancelled;
    // Must be set before the request is made; get looks at it once, when called. Held requests are
    // answered only through cancel, and then with a failure.
    bool holdRequests = false;
    QList<std::pair<QString, Completion>> held;
};

// One flat colour lets a test recognise the picture by a single pixel, even after it has been
// scaled.
QImage solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Shared between the test and the completion. The counter is atomic because completions may run on
// another thread; the plain fields are read after it has been seen above zero.
struct Outcome {
    std::atomic<int> calls{0};
    std::optional<Book::ImageResult> result;
    bool onCallingThread = false;
    QThread* thread = nullptr;
};

// Call this on the test's thread, because the thread noted here is the one that onCallingThread is
// compared with. The completion shares ownership of the outcome, so a late call still has
// somewhere to write.
Book::ImageCompletion recorder(std::shared_ptr<Outcome> outcome) {
    QThread* caller = QThread::currentThread();
    return [outcome, caller](Book::ImageResult result) {
        outcome->thread = QThread::currentThread();
        outcome->onCallingThread = QThread::currentThread() == caller;
        outcome->result = std::move(result);
        // Raised last, so a thread that sees the count also sees the result and thread fields
        // written before it.
        outcome->calls.fetch_add(1);
    };
}

// Waits for the first call only. A test that cares about exactly one answer has to check the
// counter itself.
bool waitFor(const std::shared_ptr<Outcome>& outcome) {
    return testsupport::waitUntil([&] { return outcome->calls.load() > 0; });
}

QColor centre(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The frame is 2:3, the same shape as the 40 x 60 and 200 x 300 pictures, so these fill it without
// a margin.
const QSizeF size(100, 150);
const QRectF frame(0, 0, 100, 150);

class BookImages : public testing::Test {
protected:
    std::shared_ptr<FakeImageRepository> repository = std::make_shared<FakeImageRepository>();
    const QString coverUrl = QStringLiteral("https://covers.example.invalid/cover.jpg");
    const QString thumbUrl = QStringLiteral("https://covers.example.invalid/thumb.jpg");

    // Starts with a title but no local cover and no addresses, so each test adds just the sources
    // it is about. The repository is shared with the fixture, which lets the test inspect the
    // requests the book makes.
    Book book() {
        Book b(QStringLiteral("B-1"), repository);
        b.title = QStringLiteral("A title");
        return b;
    }
};

} // namespace

// Both addresses are set on purpose: a getter that went to the repository would leave a trace in
// requested, which is checked after the loop.
TEST_F(BookImages, LocalCoverWinsForEveryGetterWithoutAskingTheRepository) {
    Book b = book();
    b.remoteImageUrl = coverUrl;
    b.thumbnailRemoteImageUrl = thumbUrl;
    b.setImage(solid(40, 60, Qt::red));
    ASSERT_TRUE(b.localImage());
    using Getter = void (Book::*)(const QSizeF&, const QRectF&, Book::ImageCompletion) const;
    for (Getter getter : {&Book::getImageOrPlaceholder, &Book::getThumbnailImageOrPlaceholder,
                          &Book::getImage, &Book::getThumbnailImage}) {
        auto outcome = std::make_shared<Outcome>();
        (b.*getter)(size, frame, recorder(outcome));
        ASSERT_TRUE(waitFor(outcome));
        ASSERT_TRUE(outcome->result->has_value());
        const auto& [copy, picture] = **outcome->result;
        EXPECT_EQ(copy, b);
        // Accepts a red value from 243 upwards, which leaves room for small changes made by
        // storing and scaling the picture.
        EXPECT_NEAR(centre(picture).red(), 255, 12);
        EXPECT_FALSE(outcome->onCallingThread); // decoded in the background
        EXPECT_NE(outcome->thread, QCoreApplication::instance()->thread());
        // Fitted into the frame: 40 x 60 scales to 100 x 150 points.
        EXPECT_NEAR(ImageHelpers::pointSize(picture).width(), 100, 0.5);
        EXPECT_NEAR(ImageHelpers::pointSize(picture).height(), 150, 0.5);
    }
    EXPECT_TRUE(repository->requested.isEmpty());
}

TEST_F(BookImages, NothingToShow) {
    const Book b = book();
    // The plain getters fail before returning.
    for (auto getter : {&Book::getImage, &Book::getThumbnailImage}) {
        auto outcome = std::make_shared<Outcome>();
        (b.*getter)(size, frame, recorder(outcome));
        // Checked without waiting, because the failure has to arrive before the getter returns.
        ASSERT_EQ(outcome->calls.load(), 1);
        EXPECT_TRUE(outcome->onCallingThread);
        ASSERT_FALSE(outcome->result->has_value());
        EXPECT_TRUE(outcome->result->error().is(BookError::noImage));
    }
    // The placeholder getters deliver the generated cover later, from the background.
    const QImage expected = *ImageHelpers::bookCoverPlaceholder(frame, b.title);
    for (auto getter : {&Book::getImageOrPlaceholder, &Book::getThumbnailImageOrPlaceholder}) {
        auto outcome = std::make_shared<Outcome>();
        (b.*getter)(size, frame, recorder(outcome));
        ASSERT_TRUE(waitFor(outcome));
        EXPECT_FALSE(outcome->onCallingThread);
        ASSERT_TRUE(outcome->result->has_value());
        const QImage& picture = (*outcome->result)->second;
        EXPECT_EQ(ImageHelpers::pointSize(picture), QSizeF(100, 150));
        // Same gradient at the top-left corner as the placeholder drawn directly.
        EXPECT_EQ(picture.pixelColor(1, 1).rgb(), expected.pixelColor(1, 1).rgb());
    }
    EXPECT_TRUE(repository->requested.isEmpty());
}

TEST_F(BookImages, DownloadedCoverIsDeliveredAndWideOnesFallBackToTheThumbnail) {
    repository->pictures.insert(coverUrl, solid(200, 300, Qt::blue));
    repository->pictures.insert(thumbUrl, solid(50, 80, Qt::green));
    Book b = book();
    b.remoteImageUrl = coverUrl;
    b.thumbnailRemoteImageUrl = thumbUrl;

    auto outcome = std::make_shared<Outcome>();
    b.getImage(size, frame, recorder(outcome));
    ASSERT_EQ(outcome->calls.load(), 1); // the fake answers on the calling thread
    ASSERT_TRUE(outcome->result->has_value());
    EXPECT_NEAR(centre((*outcome->result)->second).blue(), 255, 12);
    // A picture of normal shape needs one request; the thumbnail address is left alone.
    EXPECT_EQ(repository->requested, QStringList{coverUrl});

    // Wide pictures: height at most half the width.
    struct Case {
        int width;
        int height;
        bool wide;
    };
    // The middle case sits on the limit, since 100 is exactly half of 200. One more row of pixels,
    // 101, makes the cover acceptable.
    for (const Case& c : {Case{400, 100, true}, Case{200, 100, true}, Case{200, 101, false}}) {
        repository->pictures.insert(coverUrl, solid(c.width, c.height, Qt::blue));
        // Cleared for each shape so that the count below covers one call of the getter.
        repository->requested.clear();
        auto result = std::make_shared<Outcome>();
        b.getImage(size, frame, recorder(result));
        ASSERT_TRUE(waitFor(result));
        ASSERT_TRUE(result->result->has_value());
        const QColor colour = centre((*result->result)->second);
        // The cover is blue and the thumbnail green, so the centre colour shows which of the two
        // was delivered.
        EXPECT_EQ(colour.green() > 200 && colour.blue() < 50, c.wide) << c.width << "x" << c.height;
        // A wide cover costs two requests, first the cover and then the thumbnail that replaces
        // it.
        EXPECT_EQ(repository->requested.size(), c.wide ? 2 : 1);
    }
}

// Without a cover address getImage downloads the thumbnail in its place. At 300 x 100 that picture
// is wide, so the thumbnail getter takes over and requests the same address again.
TEST_F(BookImages, OnlyAThumbnailAddressIsDownloadedTwiceWhenWide) {
    repository->pictures.insert(thumbUrl, solid(300, 100, Qt::green));
    Book b = book();
    b.thumbnailRemoteImageUrl = thumbUrl;
    auto outcome = std::make_shared<Outcome>();
    b.getImage(size, frame, recorder(outcome));
    ASSERT_TRUE(waitFor(outcome));
    ASSERT_TRUE(outcome->result->has_value());
    EXPECT_EQ(repository->requested, (QStringList{thumbUrl, thumbUrl}));
    // Delivered without a second wide test, fitted into the frame: 100 x 33.3 points.
    EXPECT_NEAR(ImageHelpers::pointSize((*outcome->result)->second).height(), 33.3, 1.0);
    EXPECT_EQ(outcome->calls.load(), 1);
}

// A plain getter hands the repository's error to the caller, while the placeholder variant turns
// the same failure into a drawn cover that fills the frame.
TEST_F(BookImages, DownloadFailures) {
    Book b = book();
    b.remoteImageUrl = coverUrl; // the fake knows no picture for it
    auto plain = std::make_shared<Outcome>();
    b.getImage(size, frame, recorder(plain));
    ASSERT_TRUE(waitFor(plain));
    ASSERT_FALSE(plain->result->has_value());
    EXPECT_TRUE(plain->result->error().is(FakeDownloadError::failed)); // passed on unchanged

    auto withPlaceholder = std::make_shared<Outcome>();
    b.getImageOrPlaceholder(size, frame, recorder(withPlaceholder));
    ASSERT_TRUE(waitFor(withPlaceholder));
    ASSERT_TRUE(withPlaceholder->result->has_value());
    EXPECT_EQ(ImageHelpers::pointSize((*withPlaceholder->result)->second), QSizeF(100, 150));

    // After a failed download the placeholder itself meets the wide test: in a wide frame the
    // placeholder is wide, so the thumbnail getter takes over (and draws its own placeholder).
    repository->requested.clear();
    auto wide = std::make_shared<Outcome>();
    b.getImageOrPlaceholder(QSizeF(300, 100), QRectF(0, 0, 300, 100), recorder(wide));
    ASSERT_TRUE(waitFor(wide));
    ASSERT_TRUE(wide->result->has_value());
    EXPECT_EQ(ImageHelpers::pointSize((*wide->result)->second), QSizeF(300, 100));
    // The thumbnail getter has no address to try on this book, so the takeover adds no second
    // request.
    EXPECT_EQ(repository->requested, QStringList{coverUrl});
    EXPECT_EQ(wide->calls.load(), 1);
}

// Local and remote covers are independent: setting an address neither removes the local picture
// nor takes precedence over it.
TEST_F(BookImages, SetImageAndSetRemoteImage) {
    // A picture that cannot be encoded leaves the book without local cover.
    Book b = book();
    b.setImage(QImage());
    EXPECT_EQ(b.localImage(), std::nullopt);
    b.setImage(solid(4, 4, Qt::red));
    ASSERT_TRUE(b.localImage());
    b.setRemoteImage(coverUrl);
    EXPECT_EQ(b.remoteImageUrl, coverUrl);
    // The remote picture is blue and the local one red, so a red centre proves that the local
    // cover was used.
    repository->pictures.insert(coverUrl, solid(40, 60, Qt::blue));
    // The local cover still wins while present.
    auto outcome = std::make_shared<Outcome>();
    b.getImage(size, frame, recorder(outcome));
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_NEAR(centre((*outcome->result)->second).red(), 255, 12);
    b.setRemoteImage(std::nullopt);
    EXPECT_EQ(b.remoteImageUrl, std::nullopt);
}

// With no address there is nothing to cancel, and the repository is not called. Otherwise
// getImage's cancel goes to the cover address if there is one, else to the thumbnail, matching the
// address that the getter itself would request first.
TEST_F(BookImages, CancelActsOnTheRightAddress) {
    Book b = book();
    b.cancelGetThumbnailImage();
    b.cancelGetImage();
    EXPECT_TRUE(repository->cancelled.isEmpty());

    b.thumbnailRemoteImageUrl = thumbUrl;
    b.cancelGetImage(); // falls back to the thumbnail address
    b.remoteImageUrl = coverUrl;
    b.cancelGetImage();
    b.cancelGetThumbnailImage();
    EXPECT_EQ(repository->cancelled, (QStringList{thumbUrl, coverUrl, thumbUrl}));
}

TEST_F(BookImages, CancelledDownloadStillAnswersOnce) {
    repository->holdRequests = true;
    Book b = book();
    b.remoteImageUrl = coverUrl;
    auto plain = std::make_shared<Outcome>();
    auto withPlaceholder = std::make_shared<Outcome>();
    b.getImage(size, frame, recorder(plain));
    // The request is still held, so no answer may have been given yet.
    EXPECT_EQ(plain->calls.load(), 0);
    b.cancelGetImage();
    ASSERT_TRUE(waitFor(plain));
    EXPECT_FALSE(plain->result->has_value());

    // The first held request was removed by its cancellation, so the next cancel for the same
    // address reaches this one.
    b.getImageOrPlaceholder(size, frame, recorder(withPlaceholder));
    b.cancelGetImage();
    ASSERT_TRUE(waitFor(withPlaceholder));
    // The cancellation arrives as a failed download, which the placeholder variant answers with a
    // picture instead of an error.
    EXPECT_TRUE(withPlaceholder->result->has_value());
    // Lets queued work run first, so that a second delivery would show up in the counters below.
    testsupport::drainMainQueue();
    EXPECT_EQ(plain->calls.load(), 1);
    EXPECT_EQ(withPlaceholder->calls.load(), 1);
}

// Holding the request leaves time to change the title between the call and the answer. The
// delivered book must still have the old title, so the copy is taken when the getter is called;
// cancelling then produces the answer through the placeholder.
TEST_F(BookImages, ResultCarriesACopyOfTheBookAsItWas) {
    repository->holdRequests = true;
    Book b = book();
    b.remoteImageUrl = coverUrl;
    auto outcome = std::make_shared<Outcome>();
    b.getImageOrPlaceholder(size, frame, recorder(outcome));
    b.title = QStringLiteral("Changed later");
    b.cancelGetImage();
    ASSERT_TRUE(waitFor(outcome));
    ASSERT_TRUE(outcome->result->has_value());
    EXPECT_EQ((*outcome->result)->first.title, QStringLiteral("A title"));
}

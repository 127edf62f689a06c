/*
 * Checks how text is read from a picture, tidied, edited and handed on. One test runs the
 * Tesseract engine on a rendered page; the others put the presenter between fakes that record what
 * reaches the view, the flow and the delegate. In those, a picture goes into the presenter, its
 * completion is parked in the fake recognizer, and the test answers it by index, which lets it
 * choose the order of answers. Results are looked at only after the answer has come back from its
 * thread and the queued work has settled.
 */
#include "CaptureFixture.h"
#include "InsertFixture.h"
#include "app/insert/capture/ImageRecognizingPresenter.h"
#include "app/insert/capture/TesseractTextRecognizer.h"

#include <gtest/gtest.h>
#include <mutex>

using namespace inserttest;

namespace {

// Keeps the last value of each call, so a test sees the state the screen would end in and not the
// calls that led there. The optional fields tell "never called" apart from a real value:
// saveEnabled starts without one, so comparing it with false also proves the presenter set it.
class FakeRecognitionView : public ImageRecognizingViewProtocol {
public:
    QString title;
    QString text;
    std::optional<bool> saveEnabled;
    bool recognizing = false;
    // Stays set until a test resets it, which is why a second alert can only be told from the
    // first after a reset.
    std::optional<QString> alertMessage;

    void tearDown() override {}
    void showTitle(const QString& value) override { title = value; }
    void setText(const QString& value) override { text = value; }
    void setSaveEnabled(bool enabled) override { saveEnabled = enabled; }
    void showRecognizing(bool value) override { recognizing = value; }
    void showAlert(const std::optional<QString>&, const std::optional<QString>& message,
                   const std::vector<platform::AlertAction>&, platform::AlertStyle) override {
        alertMessage = message;
    }
};

class FakeRecognizing : public ImageRecognizing {
public:
    // A counter and not a flag, so that asking twice for a photo shows up as 2.
    int photosAsked = 0;
    int dismissed = 0;
    void takePhoto(const std::shared_ptr<ImagePickerDelegate>&) override { ++photosAsked; }
    void dismiss() override { ++dismissed; }
};

// Answers each picture when the test says so, from another thread as the real engine does.
class FakeRecognizer : public TextRecognizer {
public:
    void recognize(const QImage& picture, Completion completion) override {
        std::lock_guard lock(m_mutex);
        pictures.push_back(picture);
        m_pending.push_back(std::move(completion));
    }
    // Counts every request made so far, answered or not, because answer() leaves the completion in
    // the list. An index therefore stays valid for the whole test, and the count before a request
    // is the index that request will get.
    size_t pending() {
        std::lock_guard lock(m_mutex);
        return m_pending.size();
    }
    // Runs the completion on a new thread and joins it, so the call itself is over on return; work
    // it passes on to another queue still needs a settle. An index not yet requested makes at()
    // throw.
    void answer(size_t index, platform::Result<Lines> lines) {
        Completion completion;
        {
            // The lock covers only the copy. Held during the completion, it would deadlock as soon
            // as the completion asked for another picture, since recognize() takes the same mutex.
            std::lock_guard lock(m_mutex);
            completion = m_pending.at(index);
        }
        std::thread([completion, lines] { completion(lines); }).join();
    }
    std::vector<QImage> pictures;

private:
    std::mutex m_mutex;
    std::vector<Completion> m_pending;
};

// Collects texts in a list, so a test can prove both what was handed on and that it happened once
// or not at all.
struct Receiver : ImageRecognizingPresenterDelegate {
    QStringList texts;
    void didRecognize(const QString& text) override { texts << text; }
};

// Members are initialised in the order they are declared, so the flow and the recognizer must stay
// above the presenter that is built from them.
struct RecognitionFixture {
    std::shared_ptr<FakeRecognizing> flow = std::make_shared<FakeRecognizing>();
    std::shared_ptr<FakeRecognizer> recognizer = std::make_shared<FakeRecognizer>();
    std::shared_ptr<FakeRecognitionView> view = std::make_shared<FakeRecognitionView>();
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    std::shared_ptr<ImageRecognizingPresenter> presenter =
        std::make_shared<ImageRecognizingPresenter>(nullptr, flow, recognizer);

    RecognitionFixture() {
        presenter->delegate = receiver;
        presenter->attach(view);
    }
    // Recognises a picture and answers it with the lines.
    void recognized(const TextRecognizer::Lines& lines) {
        // Taken before the request, because the new completion lands at this position. It relies
        // on recognize() reaching the recognizer before it returns.
        const size_t index = recognizer->pending();
        presenter->recognize(QImage(40, 20, QImage::Format_RGB32));
        recognizer->answer(index, lines);
        testsupport::settle();
    }
};

} // namespace

TEST(TextRecognition, TesseractReadsARenderedPageLineByLine) {
    const QImage page = capturetest::textImage({u"The quick brown fox"_qs, u"jumps over the lazy dog"_qs},
                                               QSize(1300, 300), 56);
    TesseractTextRecognizer recognizer;
    std::optional<platform::Result<TextRecognizer::Lines>> answer;
    // Guards both results in this test, as the completion may run on another thread while the wait
    // below polls.
    std::mutex mutex;
    recognizer.recognize(page, [&](platform::Result<TextRecognizer::Lines> lines) {
        std::lock_guard lock(mutex);
        answer = std::move(lines);
    });
    // Real recognition can be slow on a loaded machine, hence the long limit; the wait ends as
    // soon as an answer is there.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return answer.has_value();
        },
        std::chrono::seconds(60)));
    // The star opens the optional; what is tested is whether the result inside holds lines or an
    // error.
    ASSERT_TRUE(*answer) << answer->error().description().toStdString();
    EXPECT_EQ(ImageRecognizingPresenter::joinedLines(**answer), u"The quick brown fox jumps over the lazy dog"_qs);

    // A picture with nothing in it is an error, not an empty page.
    std::optional<platform::Result<TextRecognizer::Lines>> nothing;
    recognizer.recognize(QImage(), [&](platform::Result<TextRecognizer::Lines> lines) {
        std::lock_guard lock(mutex);
        nothing = std::move(lines);
    });
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return nothing.has_value();
    }));
    ASSERT_FALSE(*nothing);
    EXPECT_TRUE(nothing->error().is(TextRecognizerError::unreadablePicture));
}

TEST(TextRecognition, LinesAreJoinedBySingleSpacesAndALineWithoutTextIsLeftOut) {
    using Lines = TextRecognizer::Lines;
    // A missing line takes its separator with it: "One", nothing, "three." gives "One three." with
    // one space. Two empty lines must give an empty text, not the lone space a plain join would
    // leave, and then Save stays off.
    struct Case {
        const char* name;
        Lines lines;
        QString text;
        bool saveEnabled;
    };
    const Case cases[] = {
        {"three lines", Lines{u"One"_qs, u"two"_qs, u"three."_qs}, u"One two three."_qs, true},
        {"a line without text", Lines{u"One"_qs, std::nullopt, u"three."_qs}, u"One three."_qs, true},
        {"the first line without text", Lines{std::nullopt, u"two"_qs}, u"two"_qs, true},
        {"empty lines", Lines{u""_qs, u""_qs}, u""_qs, false},
        {"no lines", Lines{}, u""_qs, false},
    };
    for (const Case& c : cases) {
        RecognitionFixture fixture;
        EXPECT_EQ(fixture.view->saveEnabled, false) << c.name;
        fixture.recognized(c.lines);
        EXPECT_EQ(fixture.view->text, c.text) << c.name;
        // The presenter's text is optional, so for the last two cases this also proves that it
        // holds an empty text after an answer instead of none.
        EXPECT_EQ(fixture.presenter->recognizedText(), c.text) << c.name;
        EXPECT_EQ(fixture.view->saveEnabled, c.saveEnabled) << c.name;
        EXPECT_FALSE(fixture.view->recognizing) << c.name;
    }
}

TEST(TextRecognition, SaveHandsOnTheTrimmedTextAndNeverAnEmptyOne) {
    RecognitionFixture fixture;
    EXPECT_EQ(fixture.view->title, platform::Localized::string(u"OCR"_qs));
    // The picture is asked for once the screen is on screen, and only then.
    EXPECT_EQ(fixture.flow->photosAsked, 0);
    fixture.presenter->viewDidAppear();
    // The screen can appear again, for instance after something that covered it; the second call
    // must not ask for another photo.
    fixture.presenter->viewDidAppear();
    EXPECT_EQ(fixture.flow->photosAsked, 1);
    // Before any text, Save does nothing.
    fixture.presenter->save();
    EXPECT_EQ(fixture.flow->dismissed, 0);

    fixture.recognized({u"  Call me"_qs, u"Ishmael. \n"_qs});
    // The edit replaces the recognised text. Only the ends are trimmed on saving: the line breaks
    // and outer spaces go, while the two spaces inside "me  Ishmael." survive.
    fixture.presenter->textDidChange(u"\n  Call me  Ishmael.\n\n"_qs);
    fixture.presenter->save();
    EXPECT_EQ(fixture.receiver->texts, QStringList{u"Call me  Ishmael."_qs});
    EXPECT_EQ(fixture.flow->dismissed, 1);

    // A text edited down to nothing ends the flow without handing anything on.
    RecognitionFixture emptied;
    emptied.recognized({u"Some words"_qs});
    emptied.presenter->textDidChange(u" \n "_qs);
    // Blank text left by an edit does not switch Save off, so save() itself has to cope with
    // having nothing to hand on.
    EXPECT_EQ(emptied.view->saveEnabled, true);
    emptied.presenter->save();
    EXPECT_TRUE(emptied.receiver->texts.isEmpty());
    EXPECT_EQ(emptied.flow->dismissed, 1);

    // Cancel hands nothing on.
    RecognitionFixture cancelled;
    cancelled.recognized({u"Kept?"_qs});
    cancelled.presenter->cancel();
    EXPECT_TRUE(cancelled.receiver->texts.isEmpty());
    EXPECT_EQ(cancelled.flow->dismissed, 1);
}

TEST(TextRecognition, ANewPictureReplacesTheTextAndMakesOlderAnswersStale) {
    RecognitionFixture fixture;
    fixture.recognized({u"First page"_qs});
    fixture.presenter->textDidChange(u"First page, edited"_qs);
    // Another picture clears the text at once; its answer replaces the edit.
    fixture.presenter->recognize(QImage(40, 20, QImage::Format_RGB32));
    EXPECT_EQ(fixture.view->text, QString());
    EXPECT_FALSE(fixture.presenter->recognizedText().has_value());
    EXPECT_TRUE(fixture.view->recognizing);
    // Index 1, since the first page used 0. The files below get 2 and 3.
    fixture.recognizer->answer(1, TextRecognizer::Lines{u"Second page"_qs});
    testsupport::settle();
    EXPECT_EQ(fixture.view->text, u"Second page"_qs);

    // Two picked files: only the last one read counts, whichever answers first.
    const QString one = capturetest::writePng(capturetest::textImage({u"one"_qs}, QSize(300, 100), 30), u"one.png"_qs);
    const QString two = capturetest::writePng(capturetest::textImage({u"two"_qs}, QSize(300, 100), 30), u"two.png"_qs);
    fixture.presenter->didPickImage(QUrl::fromLocalFile(one));
    // Waiting here before picking the second file fixes the numbering: "one" is request 2 and
    // "two" is request 3, however long each file takes to load.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.recognizer->pending() == 3; }));
    fixture.presenter->didPickImage(QUrl::fromLocalFile(two));
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.recognizer->pending() == 4; }));
    // The newer request is answered first and the older one last. Without a check for stale
    // answers, "one" would overwrite "two".
    fixture.recognizer->answer(3, TextRecognizer::Lines{u"two"_qs});
    fixture.recognizer->answer(2, TextRecognizer::Lines{u"one"_qs});
    testsupport::settle();
    EXPECT_EQ(fixture.view->text, u"two"_qs);
    // A picked picture is read reduced.
    EXPECT_EQ(fixture.recognizer->pictures.back().size(), QSize(300, 100));

    // A file that is no picture, or an engine that fails, is explained; the text stays as it was.
    const QString words = capturetest::writeFile("not a picture", u"words.png"_qs);
    fixture.presenter->didPickImage(QUrl::fromLocalFile(words));
    // A file that cannot be decoded fails before the recognizer is asked, so there is no request
    // to answer and the alert is the only thing to wait for.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.view->alertMessage.has_value(); }));
    EXPECT_EQ(fixture.view->alertMessage, platform::Localized::string(u"ImageNotReadable"_qs));
    EXPECT_EQ(fixture.view->text, u"two"_qs);
    EXPECT_FALSE(fixture.view->recognizing);
    // Cleared so that the next check sees the alert of the failing engine and not this one.
    fixture.view->alertMessage.reset();
    fixture.presenter->recognize(QImage(40, 20, QImage::Format_RGB32));
    // Index 4 is right only because the unreadable file never became a request; had it done so,
    // this would answer the wrong one.
    fixture.recognizer->answer(4, platform::fail(TextRecognizerError::engineUnavailable));
    testsupport::settle();
    EXPECT_EQ(fixture.view->alertMessage, platform::Localized::string(u"TextNotRecognized"_qs));
    EXPECT_FALSE(fixture.view->recognizing);
}

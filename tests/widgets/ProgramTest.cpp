#include "WidgetsTestSupport.h"

#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDProgress.h"
#include "kit/persistence/LibraryModel.h"
#include "platform/core/Clock.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteTransaction.h"
#include "platform/store/StoreWriteGate.h"
#include "support/OutputPathCases.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"
#include "widgets/BookProgressWidget.h"
#include "widgets/BookQuoteWidget.h"
#include "widgets/WidgetBoardPresenter.h"
#include "widgets/Widgets.h"
#include "widgets/WidgetsProgram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace widgetstest;

namespace {

const QString widgetsProgram = QStringLiteral(WIDGETS_PROGRAM);
const QString intentsProgram = QStringLiteral(INTENTS_PROGRAM);

// The tile of one book, as the board shows it.
class RecordingView : public WidgetBoardViewProtocol {
public:
    QHash<QString, WidgetEntry> entries;
    void showTiles(const QList<WidgetTile>& tiles) override {
        for (const WidgetTile& tile : tiles)
            entries.insert(tile.instanceId, tile.entry);
    }
    void showEntry(const QString& instanceId, const WidgetEntry& entry) override {
        entries.insert(instanceId, entry);
    }
    void showBookChoices(const QString&, const QList<INBookIdentifier>&,
                         const std::optional<QString>&) override {}
    void showMessage(const QString&) override {}
    int readPages(const QString& instanceId) const {
        return std::get<BookProgressEntry>(entries.value(instanceId)).book.readPages;
    }
};

Book readingBook() {
    Book book = makeBook(u"B-DUNE"_qs, u"Dune"_qs);
    book.authorList = {Author(u"A1"_qs, u"Frank"_qs, u"Herbert"_qs)};
    book.readStatus = ReadStatus::reading;
    book.pageCount = 412;
    book.averageRating = 4.5;
    book.isbn13 = u"9780441013593"_qs;
    book.quoteList = {u"Fear is the mind-killer."_qs};
    return book;
}

// The library file's bytes once everything written to it has reached the file itself.
QByteArray checkpointedDigest(const QString& path) {
    {
        auto connection = platform::SqliteConnection::open(path);
        EXPECT_TRUE(connection && (*connection)->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    return persistencetest::fileDigest(path);
}

// What the programs that only read the library are asked to do: the intents requests and pictures of the
// widgets (the latest book is one of two records that share an id; the chosen one has two records of one
// day).
struct ReadingRun {
    const char* label;
    QString program;
    QStringList arguments;
};

std::vector<ReadingRun> readingRuns(const QString& picture) {
    return {
        {"every book", intentsProgram, {uR"({"intent": "BookGetAllIntent", "step": "handle"})"_qs}},
        {"options",
         intentsProgram,
         {uR"({"intent": "BookSelectionIntent", "step": "options", "parameter": "book"})"_qs}},
        {"confirm",
         intentsProgram,
         {uR"({"intent": "BookUpdateProgressIntent", "step": "confirm", "parameters": {"book": {"id": "B-DUNE"},
           "page": 130}})"_qs}},
        {"a refused change",
         intentsProgram,
         {uR"({"intent": "BookUpdateProgressIntent", "step": "handle", "parameters": {"book": {"id": "nowhere"},
           "page": 10}})"_qs}},
        {"the latest book",
         widgetsProgram,
         {u"--render"_qs, u"progress"_qs, u"--size"_qs, u"small"_qs, u"--out"_qs, picture}},
        {"a chosen book",
         widgetsProgram,
         {u"--render"_qs, u"progress"_qs, u"--size"_qs, u"medium"_qs, u"--out"_qs, picture, u"--book"_qs,
          u"B-DUNE"_qs}},
        {"a quote",
         widgetsProgram,
         {u"--render"_qs, u"quote"_qs, u"--size"_qs, u"large"_qs, u"--out"_qs, picture, u"--book"_qs,
          u"B-DUNE"_qs}},
    };
}

} // namespace

TEST(WidgetsProgram, ReadingLeavesTheLibraryFileAsItWasAndWaitsForNoWriter) {
    const TestLibrary library = TestLibrary::open();
    library.insert(readingBook(), moment(1));
    library.library.onStore([](platform::ManagedObjectContext& context) {
        // Two records of one book (the open folds them), and two reading records of one day (a read tidies
        // them without writing).
        for (int minutes : {10, 20}) {
            auto book = std::static_pointer_cast<CDBook>(
                context.insertNewObject(*context.entityDescription(CDBook::entityName)));
            book->setId(u"B-TWIN"_qs);
            book->setTitle(u"Twin "_qs + QString::number(minutes));
            book->setState(u"library"_qs);
            book->setCreatedAt(moment(minutes));
            book->setUpdatedAt(moment(minutes));
        }
        for (double page : {40.0, 60.0}) {
            auto record = std::static_pointer_cast<CDProgress>(
                context.insertNewObject(*context.entityDescription(CDProgress::entityName)));
            record->setId(u"P"_qs + QString::number(page));
            record->setBookId(u"B-DUNE"_qs);
            record->setDate(moment(int(page)));
            record->setStartReadPages(0);
            record->setEndReadPages(page);
        }
        ASSERT_TRUE(context.save());
    });
    const QString store = library.library.folder + u"/library.sqlite"_qs;
    const QString picture = testsupport::makeTempDir() + u"/entry.png"_qs;
    // The twins are folded by the first program that opens the library, though it only reads: an upgrade of
    // the file at its open, made once, not a read's tidying. From then on reading writes nothing.
    const QByteArray shared = checkpointedDigest(store);
    {
        const ProgramRun upgrading = runProgram(intentsProgram, readingRuns(picture).front().arguments);
        EXPECT_EQ(upgrading.exitCode, 0) << upgrading.standardError.toStdString();
    }
    const QByteArray before = checkpointedDigest(store);
    EXPECT_NE(before, shared);

    QHash<QString, QImage> pictures;
    for (const ReadingRun& reading : readingRuns(picture)) {
        SCOPED_TRACE(reading.label);
        QFile::remove(picture);
        const ProgramRun run = runProgram(reading.program, reading.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        EXPECT_EQ(checkpointedDigest(store), before);
        pictures.insert(QLatin1String(reading.label), QImage(picture));
        if (QLatin1String(reading.label) == QLatin1String("every book")) {
            // The twins are answered as one book, the latest.
            const QJsonArray books =
                QJsonDocument::fromJson(run.standardOutput).object().value(u"books"_qs).toArray();
            QStringList titles;
            for (const QJsonValue& book : books)
                titles.append(book.toObject().value(u"title"_qs).toString());
            EXPECT_EQ(titles.count(u"Twin 20"_qs), 1) << titles.join(u", "_qs).toStdString();
            EXPECT_FALSE(titles.contains(u"Twin 10"_qs));
        }
        if (QLatin1String(reading.label) == QLatin1String("a refused change")) {
            EXPECT_FALSE(run.standardOutput.contains("\"code\":4")) << run.standardOutput.toStdString();
        }
    }

    // Another program holds the write lock (its write takes long). A reader that waited for it would give up
    // after the wait and answer with an error or a placeholder; each answers as before.
    auto writer = platform::SqliteConnection::open(store);
    ASSERT_TRUE(writer);
    auto lock = platform::SqliteTransaction::begin(**writer, platform::SqliteTransaction::Kind::write);
    ASSERT_TRUE(lock && (*writer)->exec("UPDATE CDBook SET title = title"));
    for (const ReadingRun& reading : readingRuns(picture)) {
        if (reading.program != widgetsProgram && QLatin1String(reading.label) != QLatin1String("every book"))
            continue;
        SCOPED_TRACE(reading.label);
        QFile::remove(picture);
        const ProgramRun run = runProgram(reading.program, reading.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        if (reading.program == widgetsProgram) {
            EXPECT_EQ(QImage(picture), pictures.value(QLatin1String(reading.label)));
        } else {
            EXPECT_TRUE(run.standardOutput.contains("\"code\":4")) << run.standardOutput.toStdString();
        }
    }
    lock->rollback();
}

// A journal cut short (a copy taken in the middle of a write, a full disk) loses the change it cut; what came
// before is read as it was (SQLite finds no damage), and the programs that read write nothing.
TEST(WidgetsProgram, ATruncatedJournalIsReadUpToItsLastWholeChange) {
    const TestLibrary library = TestLibrary::open();
    library.insert(readingBook(), moment(1));
    const QString store = library.library.folder + u"/library.sqlite"_qs;
    checkpointedDigest(store);
    library.insert(makeBook(u"B-LATER"_qs, u"Later"_qs), moment(5));
    library.insert(makeBook(u"B-LAST"_qs, u"Last"_qs), moment(9));
    // The copy a backup would take while the library is open: the file and its journal.
    const QString copy = testsupport::makeTempDir();
    ASSERT_TRUE(QFile::copy(store, copy + u"/library.sqlite"_qs));
    ASSERT_TRUE(QFile::copy(store + u"-wal"_qs, copy + u"/library.sqlite-wal"_qs));
    QFile journal(copy + u"/library.sqlite-wal"_qs);
    ASSERT_GT(journal.size(), 4096);
    ASSERT_TRUE(journal.resize(journal.size() - 100));
    const QByteArray before = persistencetest::fileDigest(copy + u"/library.sqlite"_qs);
    const QByteArray journalBefore = persistencetest::fileDigest(copy + u"/library.sqlite-wal"_qs);

    const QStringList environment{u"SHELVARA_GROUP_CONTAINER="_qs + copy};
    const ProgramRun all =
        runProgram(intentsProgram, {uR"({"intent": "BookGetAllIntent", "step": "handle"})"_qs}, environment);
    EXPECT_EQ(all.exitCode, 0) << all.standardError.toStdString();
    EXPECT_TRUE(all.standardOutput.contains("\"Dune\"")) << all.standardOutput.toStdString();
    EXPECT_TRUE(all.standardOutput.contains("\"Later\"")) << all.standardOutput.toStdString();
    const QString picture = testsupport::makeTempDir() + u"/entry.png"_qs;
    const ProgramRun render = runProgram(
        widgetsProgram, {u"--render"_qs, u"progress"_qs, u"--size"_qs, u"small"_qs, u"--out"_qs, picture},
        environment);
    EXPECT_EQ(render.exitCode, 0) << render.standardError.toStdString();
    EXPECT_EQ(persistencetest::fileDigest(copy + u"/library.sqlite"_qs), before);
    EXPECT_EQ(persistencetest::fileDigest(copy + u"/library.sqlite-wal"_qs), journalBefore);
}

TEST(WidgetsProgram, RendersEveryKindAndSizeToAPicture) {
    const TestLibrary library = TestLibrary::open();
    library.insert(readingBook(), moment(1));
    library.record(u"B-DUNE"_qs, 120, moment(2));
    struct Case {
        const char* kind;
        const char* size;
        QSize pixels;
    };
    for (const Case& entry : {Case{"progress", "small", {340, 340}}, Case{"progress", "medium", {728, 340}},
                              Case{"quote", "medium", {728, 340}}, Case{"quote", "large", {728, 764}}}) {
        const QString path = testsupport::outputDir() + u"/widgets-"_qs + QString::fromLatin1(entry.kind) +
                             u'-' + QString::fromLatin1(entry.size) + u".png"_qs;
        QFile::remove(path);
        const ProgramRun run =
            runProgram(widgetsProgram, {u"--render"_qs, QString::fromLatin1(entry.kind), u"--size"_qs,
                                        QString::fromLatin1(entry.size), u"--out"_qs, path});
        EXPECT_EQ(run.exitCode, 0) << entry.kind << " " << entry.size << ": "
                                   << run.standardError.toStdString();
        const QImage image(path);
        EXPECT_EQ(image.size(), entry.pixels) << entry.kind << " " << entry.size;
    }
}

TEST(WidgetsProgram, RendersTheChosenBookOrTheStandByEntry) {
    const TestLibrary library = TestLibrary::open();
    library.insert(readingBook(), moment(1));
    library.insert(makeBook(u"B-LATER"_qs, u"Later"_qs), moment(5));
    const QString byIsbn = testsupport::outputDir() + u"/widgets-progress-medium-by-isbn.png"_qs;
    const QString missing = testsupport::outputDir() + u"/widgets-progress-small-missing-book.png"_qs;
    const QString latest = testsupport::outputDir() + u"/widgets-progress-small-latest.png"_qs;
    for (const auto& [path, book] :
         {std::pair{byIsbn, u"9780441013593"_qs}, std::pair{missing, u"gone"_qs}}) {
        const ProgramRun run = runProgram(widgetsProgram, {u"--render"_qs, u"progress"_qs, u"--size"_qs,
                                                           path == byIsbn ? u"medium"_qs : u"small"_qs,
                                                           u"--out"_qs, path, u"--book"_qs, book});
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    }
    // Without a session bus it warns and still draws.
    const ProgramRun noBus = runProgram(
        widgetsProgram, {u"--render"_qs, u"progress"_qs, u"--size"_qs, u"small"_qs, u"--out"_qs, latest},
        {u"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"_qs});
    EXPECT_EQ(noBus.exitCode, 0);
    EXPECT_TRUE(noBus.standardError.contains("No D-Bus session bus")) << noBus.standardError.toStdString();
    // Three different pictures: Dune, the stand-by entry, the latest book.
    const QImage dune(byIsbn), standBy(missing), later(latest);
    ASSERT_FALSE(dune.isNull() || standBy.isNull() || later.isNull());
    EXPECT_NE(standBy, later);
}

TEST(WidgetsProgram, ALibraryThatCannotBeOpenedRendersThePlaceholderAndSaysWhy) {
    for (const persistencetest::BadStoreFile& bad : persistencetest::badStoreFiles()) {
        SCOPED_TRACE(bad.label);
        if (bad.needsPermissions && ::geteuid() == 0)
            continue; // the superuser may write anything: the intents tests run these as another user
        const QString folder = persistencetest::useFreshGroupContainer();
        ASSERT_TRUE(QDir().mkpath(folder));
        bad.make(folder);
        const QString store = folder + u"/library.sqlite"_qs;
        const QByteArray before = persistencetest::fileDigest(store);
        const QString picture = testsupport::makeTempDir() + u"/placeholder.png"_qs;

        QStringList arguments{u"--render"_qs, u"progress"_qs, u"--size"_qs,
                              u"small"_qs,    u"--out"_qs,    picture};
        if (bad.damagedBook)
            arguments << u"--book"_qs << QString::fromLatin1(bad.damagedBook);
        const ProgramRun run = runProgram(widgetsProgram, arguments);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        EXPECT_EQ(run.exitCode, 1);
        const QString error = QString::fromUtf8(run.standardError);
        EXPECT_TRUE(error.contains(folder) && error.contains(QLatin1String(bad.reason)))
            << error.toStdString();
        EXPECT_EQ(QImage(picture).size(), QSize(340, 340));
        EXPECT_EQ(persistencetest::fileDigest(store), before);
    }
}

// A library an older build made is brought up to date by the widgets' open, which waits for another
// program's write. A write that ends while the program waits lets it bring the library up to date and draw
// the book, with no word of a busy library. One that outlasts the wait leaves the library as it was: the
// program says it is busy, draws the placeholder and waits no more, so that it does not bring the library up
// to date after all once the write ends.
TEST(WidgetsProgram, AnOlderLibraryBehindAnotherProgramsWriteIsUpgradedWithinTheWaitOrLeftAsItWas) {
    struct Case {
        const char* label;
        // How long the program waits for the write.
        int waitMilliseconds;
        // The write ends when the program has said that the library is busy; else a second after the start.
        bool endsWhenToldBusy;
    };
    const Case cases[] = {
        {"a write that ends while the program waits", 30000, false},
        {"a write that outlasts the wait", 300, true},
    };
    const QByteArray busy = platform::SqliteConnection::busyMessage().toUtf8();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString folder = persistencetest::useFreshGroupContainer();
        persistencetest::makeUnmarkedStore(folder);
        const QString store = folder + u"/library.sqlite"_qs;
        ASSERT_EQ(storeVersion(store), 0);
        const QString folderOfPictures = testsupport::makeTempDir();
        const auto arguments = [&](const QString& name) {
            return QStringList{u"--render"_qs, u"progress"_qs, u"--size"_qs,
                               u"small"_qs,    u"--out"_qs,    folderOfPictures + u'/' + name};
        };

        auto writer = platform::SqliteConnection::open(store);
        ASSERT_TRUE(writer);
        auto lock = platform::SqliteTransaction::begin(**writer, platform::SqliteTransaction::Kind::write);
        ASSERT_TRUE(lock);
        testsupport::StartedProgram process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"SHELVARA_STORE_WAIT_MS"_qs, QString::number(c.waitMilliseconds));
        process.setProcessEnvironment(environment);
        process.setReadChannel(QProcess::StandardError);
        process.start(widgetsProgram, arguments(u"behind.png"_qs));
        ASSERT_TRUE(process.waitForStarted());
        QElapsedTimer started;
        started.start();
        QByteArray error;
        while (lock->isActive() && process.state() != QProcess::NotRunning &&
               started.elapsed() < testsupport::patience.count()) {
            process.waitForReadyRead(50);
            error += process.readAllStandardError();
            if (c.endsWhenToldBusy ? error.contains(busy) : started.elapsed() >= 1000)
                lock->rollback();
        }
        lock->rollback();
        ASSERT_TRUE(process.waitForFinished());
        error += process.readAllStandardError();
        const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        EXPECT_EQ(storeVersion(store), c.endsWhenToldBusy ? 0 : LibraryModel::shared()->version());

        // The same picture drawn afterwards, with no writer in the way: the book of the library, brought up
        // to date by now.
        const ProgramRun afterwards = runProgram(widgetsProgram, arguments(u"afterwards.png"_qs));
        ASSERT_EQ(afterwards.exitCode, 0) << afterwards.standardError.toStdString();
        const QImage book(folderOfPictures + u"/afterwards.png"_qs);
        const QImage drawn(folderOfPictures + u"/behind.png"_qs);
        EXPECT_EQ(drawn.size(), QSize(340, 340));
        if (c.endsWhenToldBusy) {
            EXPECT_EQ(status, 1);
            EXPECT_TRUE(error.contains(busy)) << error.toStdString();
            EXPECT_TRUE(drawn != book) << "the book is drawn, not the placeholder";
        } else {
            EXPECT_EQ(status, 0) << error.toStdString();
            EXPECT_FALSE(error.contains(busy)) << error.toStdString();
            EXPECT_TRUE(drawn == book) << "the book is not drawn";
        }
    }
}

TEST(WidgetsProgram, RefusesWrongArgumentsWithOneLine) {
    const QString out = testsupport::makeTempDir() + u"/x.png"_qs;
    const QStringList cases[] = {
        {u"--render"_qs},
        {u"--render"_qs, u"clock"_qs, u"--size"_qs, u"small"_qs, u"--out"_qs, out},
        {u"--render"_qs, u"progress"_qs, u"--out"_qs, out},
        {u"--render"_qs, u"progress"_qs, u"--size"_qs, u"huge"_qs, u"--out"_qs, out},
        {u"--render"_qs, u"progress"_qs, u"--size"_qs, u"large"_qs, u"--out"_qs, out},
        {u"--render"_qs, u"quote"_qs, u"--size"_qs, u"small"_qs, u"--out"_qs, out},
        {u"--render"_qs, u"quote"_qs, u"--size"_qs, u"medium"_qs},
        {u"--render"_qs, u"quote"_qs, u"--size"_qs, u"medium"_qs, u"--out"_qs, u""_qs},
        {u"--size"_qs, u"small"_qs},
        {u"--book"_qs, u"B1"_qs},
        {u"--frameless"_qs, u"--render"_qs, u"quote"_qs, u"--size"_qs, u"medium"_qs, u"--out"_qs, out},
        {u"--evil"_qs},
        {u"shelvara://book?id=1"_qs},
    };
    for (const QStringList& arguments : cases) {
        const ProgramRun run = runProgram(widgetsProgram, arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_EQ(run.standardError.count('\n'), 1) << run.standardError.toStdString();
        EXPECT_TRUE(run.standardError.startsWith("shelvara-widgets: ")) << run.standardError.toStdString();
    }
    EXPECT_FALSE(QFile::exists(out));

    const ProgramRun help = runProgram(widgetsProgram, {u"--help"_qs});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.standardOutput.contains("--render progress|quote"));

    TestLibrary::open();
    const ProgramRun unwritable =
        runProgram(widgetsProgram, {u"--render"_qs, u"quote"_qs, u"--size"_qs, u"large"_qs, u"--out"_qs,
                                    u"/nonexistent/folder/x.png"_qs});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_TRUE(unwritable.standardError.contains("cannot write")) << unwritable.standardError.toStdString();
}

// --out names the file to write, never what a link there leads to, nor a folder, FIFO, socket or device
// (as root, the device node of /dev/null was once replaced with a picture).
TEST(WidgetsProgram, WritesThePictureOnlyToANewOrRegularFile) {
    const TestLibrary library = TestLibrary::open();
    library.insert(readingBook(), moment(1));
    const testsupport::OutputPathCases places;
    for (const testsupport::OutputPathCase& place : places.cases()) {
        SCOPED_TRACE(place.name.toStdString());
        auto before = places.snapshot();
        const ProgramRun run = runProgram(widgetsProgram, {u"--render"_qs, u"quote"_qs, u"--size"_qs,
                                                           u"medium"_qs, u"--out"_qs, place.path});
        const QString error = QString::fromUtf8(run.standardError);
        if (place.outcome == testsupport::OutputPathCase::Outcome::written) {
            EXPECT_EQ(run.exitCode, 0) << error.toStdString();
            EXPECT_EQ(QImage(place.path).size(), QSize(728, 340));
            before.erase(place.path.toStdString());
            EXPECT_EQ(places.snapshotWithout(place), before);
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << error.toStdString();
        EXPECT_TRUE(error.contains(place.path)) << error.toStdString();
        if (place.outcome == testsupport::OutputPathCase::Outcome::refused)
            EXPECT_TRUE(error.contains(place.kind)) << error.toStdString();
        else
            EXPECT_TRUE(error.contains(u"cannot write"_qs)) << error.toStdString();
        EXPECT_EQ(places.snapshot(), before);
    }
}

TEST(WidgetsProgram, OptionsAreReadBeforeAnyDisplay) {
    const auto window = WidgetsProgram::parse({u"shelvara-widgets"_qs, u"--frameless"_qs});
    ASSERT_TRUE(window.has_value());
    EXPECT_TRUE(window->frameless);
    EXPECT_FALSE(window->renderKind.has_value());
    const auto render =
        WidgetsProgram::parse({u"shelvara-widgets"_qs, u"--book"_qs, u"--out"_qs, u"--render"_qs, u"quote"_qs,
                               u"--size"_qs, u"large"_qs, u"--out"_qs, u"a.png"_qs});
    ASSERT_TRUE(render.has_value()) << render.error().message().toStdString();
    EXPECT_EQ(render->renderKind, BookQuoteWidget::kindName);
    EXPECT_EQ(render->family, WidgetFamily::systemLarge);
    EXPECT_EQ(render->output, u"a.png");
    EXPECT_EQ(render->book, u"--out"_qs); // a value may look like an option
}

// The application and shelvara-intents ask the widgets to reload after their saves; the progress tile then
// shows the new page within a second.
TEST(WidgetsProgram, APageRecordedElsewhereRedrawsTheProgressWidgetWithinASecond) {
    const TestLibrary library = TestLibrary::open();
    library.insert(readingBook(), moment(1));
    Widgets bundle;
    auto presenter = std::make_shared<WidgetBoardPresenter>(
        bundle.widgets(), nullptr,
        QList<WidgetInstance>{
            WidgetInstance{u"p"_qs, BookProgressWidget::kindName, WidgetFamily::systemMedium, {}},
            WidgetInstance{u"c"_qs, BookProgressWidget::kindName, WidgetFamily::systemSmall,
                           choosing(u"B-DUNE"_qs)}});
    auto view = std::make_shared<RecordingView>();
    presenter->attach(view);
    ASSERT_TRUE(testsupport::waitUntil([&] { return presenter->timelinesShown() >= 2; }));
    EXPECT_EQ(view->readPages(u"p"_qs), 0);

    // shelvara-intents, as a process of its own.
    const ProgramRun run =
        runProgram(intentsProgram, {uR"({"intent": "BookUpdateProgressIntent", "step": "handle",
                              "parameters": {"book": {"id": "9780441013593"}, "page": 120}})"_qs});
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    ASSERT_TRUE(run.standardOutput.contains("\"code\":4")) << run.standardOutput.toStdString();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return view->readPages(u"p"_qs) == 120 && view->readPages(u"c"_qs) == 120; },
        std::chrono::milliseconds(1000)))
        << "after " << clock.elapsed() << " ms";

    // The application's save: another connection to the store, as the application has (the day after the
    // intents program's record, which it dated today).
    library.record(u"B-DUNE"_qs, 180, platform::Clock::now().addDays(1));
    clock.restart();
    EXPECT_TRUE(testsupport::waitUntil([&] { return view->readPages(u"p"_qs) == 180; },
                                       std::chrono::milliseconds(1000)))
        << "after " << clock.elapsed() << " ms";
}

// Another file renamed over the library while the board shows it (as a sync tool does): the reload that a
// request's save asks for reads nothing more of the file the board had open (whose old log and index may be
// the new file's by now); it finds the file lost instead, and the board shows its placeholders.
TEST(WidgetsProgram, TheBoardReadsNothingMoreOfAFileReplacedUnderIt) {
    const TestLibrary library = TestLibrary::open();
    library.insert(readingBook(), moment(1));
    const QString path = library.library.folder + u"/library.sqlite"_qs;
    Widgets bundle;
    auto presenter = std::make_shared<WidgetBoardPresenter>(
        bundle.widgets(), nullptr,
        QList<WidgetInstance>{
            WidgetInstance{u"p"_qs, BookProgressWidget::kindName, WidgetFamily::systemMedium, {}}});
    auto view = std::make_shared<RecordingView>();
    presenter->attach(view);
    ASSERT_TRUE(testsupport::waitUntil([&] { return presenter->timelinesShown() >= 1; }));
    const int shown = presenter->timelinesShown();

    // A copy of the whole library (its log folded in first, so that the copy has the book), renamed over it.
    checkpointedDigest(path);
    ASSERT_TRUE(QFile::copy(path, path + u".copy"_qs));
    ASSERT_EQ(
        ::rename(QFile::encodeName(path + u".copy"_qs).constData(), QFile::encodeName(path).constData()), 0);
    const ProgramRun run =
        runProgram(intentsProgram, {uR"({"intent": "BookUpdateProgressIntent", "step": "handle",
                              "parameters": {"book": {"id": "9780441013593"}, "page": 120}})"_qs});
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    // The request saved (and so asked the widgets to reload), in the new file.
    ASSERT_TRUE(run.standardOutput.contains("\"code\":4")) << run.standardOutput.toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return presenter->timelinesShown() > shown; }));
    const auto lost = platform::StoreWriteGate::lost(path);
    ASSERT_TRUE(lost) << "the board read the file that was replaced";
    EXPECT_EQ(lost->loss, platform::StoreWriteGate::Loss::replaced);
    EXPECT_NE(view->readPages(u"p"_qs), 120);
}

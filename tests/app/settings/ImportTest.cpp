// The import screen's logic and the column picker against stand-in screens and coordinator, with the real
// import service over a real store.

#include "SettingsTestSupport.h"

#include "app/settings/ImportPresenter.h"
#include "app/settings/SelectHeaderPresenter.h"
#include "kit/transfer/CsvImportFile.h"
#include "kit/transfer/ImportService.h"
#include "platform/core/Localized.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <atomic>
#include <thread>

using namespace settingstest;
using platform::Localized;

namespace {

// Drives the import presenter and the column picker's presenter with fakes that record what they
// are told, so the tests compare recorded events, alerts and coordinator calls instead of widgets.
// The Import fixture joins a presenter to a fake view and an import service; a file must be picked
// and read before its columns can be changed or imported, and an import ends in an alert. By
// default the service comes from the fixture's own library, so stored books can be read back,
// while two substitutes fail the import or note the calling thread. The Picker fixture does the
// same for the choice of one column, with a delegate that logs the reported headers.
QString text(const char* key) {
    return Localized::string(QLatin1String(key));
}

// The presenter over the library's import service, attached to a stand-in screen.
struct Import {
    // Declared before the presenter, so it exists when the constructor asks its factory for a
    // service and is destroyed after the fixture has let go of the presenter.
    SettingsLibrary library;
    std::shared_ptr<FakeImporting> coordinator = std::make_shared<FakeImporting>();
    std::shared_ptr<FakeImportView> view = std::make_shared<FakeImportView>();
    std::shared_ptr<ImportPresenter> presenter;

    // With no service given, the import writes to the library above. A substitute service leaves
    // that library untouched. Attaching gives the view its first state, which the tests read right
    // after construction.
    explicit Import(std::shared_ptr<ImportService> service = nullptr) {
        presenter = std::make_shared<ImportPresenter>(service ? service : library.factory->importService(),
                                                      coordinator);
        presenter->attach(view);
    }
    // Picks the file and waits until it is read (the screen's loading indicator shown and hidden), then
    // forgets those events.
    void pick(const QString& path) {
        // Returns while the file is still being read, so rows and headers are not there until the
        // wait below is over.
        presenter->didPickDocuments({QUrl::fromLocalFile(path)});
        if (!testsupport::waitUntil([&] { return !presenter->isReadingFile(); }, testsupport::patience))
            ADD_FAILURE() << "the picked file was never read";
        // Events are forgotten so that a later list holds just what the import itself caused.
        // Alerts are kept, because the tests of refused files count them after this call.
        view->events.clear();
    }
    // The pointer leads into the view's current list, so look the row up again after anything that
    // may replace the items. Null when no row has the id.
    const ImportItem* row(const QString& id) const {
        for (const auto& item : view->items)
            if (item.id() == id)
                return &item;
        return nullptr;
    }
    // Gives nullopt both for a field without a column and for an unknown id, so a check for "no
    // column" does not show that the row exists.
    std::optional<QString> column(const QString& id) const {
        const ImportItem* item = row(id);
        return item ? item->name : std::nullopt;
    }
    // Taps Import and waits for the alert that ends it.
    ShownAlert runImport() {
        // Counted before the tap, so that an alert left from an earlier pick is not taken for the
        // result.
        const std::size_t before = view->alerts.size();
        presenter->importDidTap();
        if (!testsupport::waitUntil([&] { return view->alerts.size() > before; }, testsupport::patience)) {
            ADD_FAILURE() << "the import never ended";
            // The empty alert lets the caller carry on to its own checks, which then fail as well;
            // the failure above tells the reason.
            return {};
        }
        return view->alerts.back();
    }
};

// An import service whose import fails from another thread.
class FailingImport : public ImportService {
public:
    // Ignores the bytes and answers one column, so the presenter accepts the picked file and the
    // test can reach the import.
    platform::Result<QStringList> csvHeaders(const QByteArray&) override {
        return QStringList{QStringLiteral("Title")};
    }
    // No presets: the fields start without a column, whatever the headers are.
    ImportHeaders fillImportHeaders(const QStringList&) override { return {}; }
    // The completion is copied into the thread, because the detached thread may run after this
    // call has returned. The presenter therefore gets its answer away from the GUI thread and must
    // still update the view in order.
    void csvImport(const QByteArray&, const ImportHeaders&, ImportCompletion completion) override {
        std::thread([completion] {
            completion(platform::fail(platform::Error::generic(QStringLiteral("the store is full"))));
        }).detach();
    }
};

// An import service that notes where the column names of a file were asked for.
class RecordingImport : public FailingImport {
public:
    // Atomic because csvHeaders runs on a worker thread while the test reads the count on its own.
    std::atomic<int> asked = 0;
    // Starts as false, which would also be its value if nobody had asked, so it means something
    // only together with the count.
    std::atomic<bool> onGuiThread = false;

    platform::Result<QStringList> csvHeaders(const QByteArray& data) override {
        ++asked;
        onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        return FailingImport::csvHeaders(data);
    }
};

} // namespace

TEST(ImportPresenter, APickedFileIsReadOffTheGuiThreadBehindTheLoadingIndicator) {
    // Held under its own type so that the test can read the counters after the fixture has taken
    // it as an ImportService.
    auto service = std::make_shared<RecordingImport>();
    Import fixture(service);
    // Calls the presenter directly instead of pick(), which would wait for the reading to end and
    // clear the events looked at here.
    fixture.presenter->didPickDocuments(
        {QUrl::fromLocalFile(writeFile(QStringLiteral("books.csv"), "Title\nDune"))});
    // The indicator shows at once; the file and its columns come once it has been read.
    EXPECT_TRUE(fixture.presenter->isReadingFile());
    EXPECT_EQ(fixture.view->events, QStringList{QStringLiteral("show")});
    EXPECT_FALSE(fixture.presenter->file());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !fixture.presenter->isReadingFile(); }));
    EXPECT_EQ(fixture.view->events, (QStringList{QStringLiteral("show"), QStringLiteral("hide")}));
    EXPECT_EQ(service->asked, 1);
    EXPECT_FALSE(service->onGuiThread);
    EXPECT_EQ(fixture.presenter->file(), std::optional<QByteArray>("Title\nDune"));
    EXPECT_EQ(fixture.presenter->headers(), QStringList{QStringLiteral("Title")});
    EXPECT_EQ(fixture.view->importEnabled, std::optional<bool>(true));
    // The service named no presets and the file has one column, yet there are 17 rows: they stand
    // for the fields of a book, not for the columns of the file.
    EXPECT_EQ(fixture.view->items.size(), 17);

    // A file that is not UTF-8 text is still refused when it is picked, after the indicator.
    Import real;
    // The byte e9 is an accented e in Latin-1. In UTF-8 it opens a three-byte sequence, and the
    // line break after it cannot continue one, so the text is invalid.
    real.presenter->didPickDocuments(
        {QUrl::fromLocalFile(writeFile(QStringLiteral("latin1.csv"), QByteArray("Title\nCaf\xe9\n")))});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !real.presenter->isReadingFile(); }));
    // The alert comes after "hide", so the loading indicator is gone before the error is shown.
    EXPECT_EQ(real.view->events,
              (QStringList{QStringLiteral("show"), QStringLiteral("hide"), QStringLiteral("alert")}));
    EXPECT_TRUE(real.view->alerts.back().message->contains(QStringLiteral("not UTF-8")));
    EXPECT_FALSE(real.presenter->file());
}

TEST(ImportPresenter, TheResultNamesTheRowsLeftOut) {
    Import fixture;
    // The length is given because the text holds a NUL, at which a plain C string would end after
    // 35 bytes. The four lines take 13, 19, 10 and 10 bytes, 52 together. The last one opens a
    // quote that is never closed.
    fixture.pick(writeFile(QStringLiteral("cut.csv"),
                           QByteArray("Title,Author\nDune,Frank Herbert\nNul\0led,X\nWhen,\"Some", 52)));
    const ShownAlert result = fixture.runImport();
    EXPECT_EQ(result.title, text("ImportSuccessTitle"));
    // Three rows follow the header: Dune is stored, while the row with the NUL and the one with
    // the open quote are left out, hence 3, 1 and 2.
    const QString counts =
        text("ImportSuccessMessage").arg(QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2"));
    ASSERT_TRUE(result.message);
    EXPECT_TRUE(result.message->startsWith(counts)) << result.message->toStdString();
    EXPECT_TRUE(result.message->contains(QStringLiteral("Row 2 (line 3 of the file) holds a NUL character")))
        << result.message->toStdString();
    EXPECT_TRUE(result.message->contains(QStringLiteral("row 3 (line 4 of the file)")))
        << result.message->toStdString();
}

TEST(ImportPresenter, BeforeAFileOnlyTheFileRowShowsAndImportIsOff) {
    Import fixture;
    ASSERT_TRUE(fixture.view->selectItem);
    EXPECT_EQ(fixture.view->selectItem->id(), QStringLiteral("select"));
    EXPECT_EQ(fixture.view->selectItem->title(), text("File"));
    EXPECT_FALSE(fixture.view->selectItem->name);
    EXPECT_EQ(fixture.view->selectItem->placeholder, text("SelectFile"));
    EXPECT_TRUE(fixture.view->items.isEmpty());
    // The optional tells a view that was told "off" from one that was never told anything.
    EXPECT_EQ(fixture.view->importEnabled, std::optional<bool>(false));

    fixture.presenter->importDidTap(); // nothing to import
    fixture.presenter->selectFile();
    EXPECT_TRUE(fixture.view->events.isEmpty());
    // The picker is opened through the coordinator, and the tap on Import before it left no call
    // there.
    EXPECT_EQ(fixture.coordinator->calls, QStringList{QStringLiteral("picker")});
}

TEST(ImportPresenter, AGoodreadsFileShowsTheSeventeenFieldsWithTheirPresets) {
    Import fixture;
    fixture.pick(writeFile(QStringLiteral("goodreads_library_export.csv"), goodreadsCsv()));
    EXPECT_EQ(fixture.view->importEnabled, std::optional<bool>(true));
    EXPECT_EQ(fixture.view->selectItem->name, QStringLiteral("goodreads_library_export.csv"));
    QStringList ids;
    for (const auto& item : fixture.view->items)
        ids << item.id();
    // Compares the order as well as the ids, since the rows appear on the screen in this order.
    EXPECT_EQ(ids, (QStringList{"titleImportItem", "isbn10ImportItem", "isbn13ImportItem",
                                "googleIdImportItem", "goodreadImportItem", "authorListImportItem",
                                "languageImportItem", "categoriesImportItem", "publisherImportItem",
                                "releaseDateImportItem", "descriptionImportItem", "ratingImportItem",
                                "pagesImportItem", "personalCommentImportItem", "readingStatusImportItem",
                                "startReadDateImportItem", "endReadDateImportItem"}));
    EXPECT_EQ(fixture.row(QStringLiteral("authorListImportItem"))->title(), text("AuthorList"));
    EXPECT_EQ(fixture.column(QStringLiteral("titleImportItem")), QStringLiteral("Title"));
    EXPECT_EQ(fixture.column(QStringLiteral("isbn13ImportItem")), QStringLiteral("ISBN13"));
    EXPECT_EQ(fixture.column(QStringLiteral("authorListImportItem")), QStringLiteral("Author"));
    EXPECT_EQ(fixture.column(QStringLiteral("publisherImportItem")), QStringLiteral("Publisher"));
    // No column of this file was matched to the field, so the row has no name and shows the
    // placeholder instead.
    EXPECT_FALSE(fixture.column(QStringLiteral("googleIdImportItem")));
    EXPECT_EQ(fixture.row(QStringLiteral("googleIdImportItem"))->placeholder,
              text("SelectHeaderPlaceholder"));
}

TEST(ImportPresenter, ChangedColumnsAreImportedAndTheResultGivesTheCounts) {
    Import fixture;
    fixture.pick(writeFile(QStringLiteral("goodreads.csv"), goodreadsCsv()));
    // The personal comment from the review column, and no publisher at all.
    fixture.presenter->didSelect(*fixture.row(QStringLiteral("personalCommentImportItem")));
    EXPECT_EQ(fixture.coordinator->headerItem, std::optional(ImportHeaderItem::personalComment));
    EXPECT_EQ(fixture.coordinator->headers.size(), 24);
    fixture.presenter->didSelect(QStringLiteral("My Review"), ImportHeaderItem::personalComment);
    // No header means that the field is not imported, which is a choice like the others and
    // replaces the preset "Publisher".
    fixture.presenter->didSelect(std::nullopt, ImportHeaderItem::publisher);
    EXPECT_EQ(fixture.column(QStringLiteral("personalCommentImportItem")), QStringLiteral("My Review"));
    EXPECT_FALSE(fixture.column(QStringLiteral("publisherImportItem")));
    // Two fields may share a column; only its own field changes.
    fixture.presenter->didSelect(QStringLiteral("Title"), ImportHeaderItem::description);
    EXPECT_EQ(fixture.column(QStringLiteral("titleImportItem")), QStringLiteral("Title"));

    const ShownAlert result = fixture.runImport();
    // The events before the import were cleared by pick(), and the column choices added none, so
    // these three belong to the import.
    EXPECT_EQ(fixture.view->events, (QStringList{"show", "hide", "alert"}));
    EXPECT_EQ(result.title, text("ImportSuccessTitle"));
    EXPECT_EQ(
        result.message,
        text("ImportSuccessMessage").arg(QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("0")));

    const QList<Book> books = fixture.library.books();
    ASSERT_EQ(books.size(), 2);
    int reviewed = 0;
    for (const Book& book : books) {
        EXPECT_FALSE(book.publisher) << book.title->toStdString();
        // Both fields were read from the Title column, so the stored values must be equal. This
        // shows that a shared column reaches both fields in the store and not just on the screen.
        EXPECT_EQ(book.description, book.title);
        if (book.personalComment && book.personalComment->startsWith(QStringLiteral("Great.")))
            ++reviewed;
    }
    // One of the two books has a review that starts this way, so the choice of column is proved by
    // its text and not by the counts alone.
    EXPECT_EQ(reviewed, 1);
    // Ok ends the flow; the file and choices stay until then.
    EXPECT_TRUE(fixture.presenter->file());
    // Runs the alert's Ok action, which asks the coordinator to finish.
    result.choose(text("Ok"));
    EXPECT_EQ(fixture.coordinator->calls.last(), QStringLiteral("finish"));
}

TEST(ImportPresenter, TheApplicationsOwnExportIsMatchedInFull) {
    Import fixture;
    fixture.pick(writeFile(QStringLiteral("Shelvara.csv"), shelvaraCsv()));
    // A field without a name here would be one that the export writes under a header the import
    // does not recognise.
    for (const auto& item : fixture.view->items)
        EXPECT_TRUE(item.name) << item.id().toStdString();
    const ShownAlert result = fixture.runImport();
    EXPECT_EQ(
        result.message,
        text("ImportSuccessMessage").arg(QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("0")));
    QStringList titles;
    for (const Book& book : fixture.library.books())
        titles << book.title.value_or(QString());
    // Sorted because the order in which the library returns its books is not part of this check.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Dune"), QStringLiteral("The \"Left\" Hand")}));
}

TEST(ImportPresenter, AFileThatFailsAnyCheckKeepsTheFormerFileAndChoices) {
    Import fixture;
    fixture.pick(writeFile(QStringLiteral("first.csv"), goodreadsCsv()));
    // Clears a preset on purpose. Had the choices stayed as matched, a presenter that wrongly
    // matched the columns afresh would give the same headers and go unnoticed.
    fixture.presenter->didSelect(std::nullopt, ImportHeaderItem::title);
    const ImportHeaders chosen = fixture.presenter->importHeaders();

    QByteArray tooLarge;
    const QString large = writeFile(QStringLiteral("huge.csv"), tooLarge);
    {
        QFile file(large); // sparse: no disk space used
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // One byte over the limit, the smallest size that must be refused. The inner block closes
        // the file before it is picked.
        ASSERT_TRUE(file.resize(CsvImportFile::maximumFileBytes + 1));
    }
    struct Case {
        QString path;
        QString messagePart;
    };
    // The first two hold good content, so it is the name that is refused: the ending in capitals,
    // or no ".csv" at all. The binary file needs its length of 9 because of the NUL inside. The
    // missing file is never written.
    const std::vector<Case> cases{
        {writeFile(QStringLiteral("BOOKS.CSV"), goodreadsCsv()), text("ImportErrorMessage")},
        {writeFile(QStringLiteral("books.txt"), goodreadsCsv()), text("ImportErrorMessage")},
        {writeFile(QStringLiteral("binary.csv"), QByteArray("\xff\xfe\x00\x01title", 9)),
         text("ImportErrorMessage")},
        {writeFile(QStringLiteral("empty.csv"), QByteArray()), text("ImportErrorMessage")},
        {testsupport::makeTempDir() + QStringLiteral("/missing.csv"), QStringLiteral("missing.csv")},
        {large, QStringLiteral("256 MB")},
    };
    for (const Case& c : cases) {
        const std::size_t before = fixture.view->alerts.size();
        fixture.pick(c.path);
        // Exactly one alert for each refused file. Stops here otherwise, because the lines below
        // read the last alert.
        ASSERT_EQ(fixture.view->alerts.size(), before + 1) << c.path.toStdString();
        EXPECT_EQ(fixture.view->alerts.back().title, text("ImportErrorTitle"));
        EXPECT_TRUE(fixture.view->alerts.back().message->contains(c.messagePart))
            << fixture.view->alerts.back().message->toStdString();
        EXPECT_EQ(fixture.presenter->fileName(), QStringLiteral("first.csv"));
        EXPECT_TRUE(fixture.presenter->importHeaders() == chosen);
    }
    // Cancelling keeps everything too; a second good file matches its columns afresh.
    fixture.presenter->documentPickerWasCancelled();
    EXPECT_TRUE(fixture.presenter->importHeaders() == chosen);
    // A name with ".csv" before another ending is accepted, unlike "books.txt" above.
    fixture.pick(writeFile(QStringLiteral("books.csv.txt"), goodreadsCsv()));
    EXPECT_EQ(fixture.presenter->fileName(), QStringLiteral("books.csv.txt"));
    // The title was cleared for the first file; the new file brings its preset back.
    EXPECT_EQ(fixture.column(QStringLiteral("titleImportItem")), QStringLiteral("Title"));
}

TEST(ImportPresenter, AFailedImportShowsTheErrorAfterTheIndicatorAndKeepsTheFile) {
    Import fixture(std::make_shared<FailingImport>());
    fixture.pick(writeFile(QStringLiteral("books.csv"), "Title\nDune"));
    const ShownAlert alert = fixture.runImport();
    // The failure arrives from another thread, and still the indicator is hidden before the alert
    // is shown.
    EXPECT_EQ(fixture.view->events, (QStringList{"show", "hide", "alert"}));
    EXPECT_EQ(alert.title, text("ImportErrorTitle"));
    EXPECT_TRUE(alert.message->contains(QStringLiteral("the store is full")));
    alert.choose(text("Ok"));
    // After a failure Ok closes just the alert. The flow goes on with the file kept, so the user
    // can try again.
    EXPECT_FALSE(fixture.coordinator->calls.contains(QStringLiteral("finish")));
    EXPECT_TRUE(fixture.presenter->file());
}

namespace {

struct Picker {
    std::shared_ptr<FakeImporting> coordinator = std::make_shared<FakeImporting>();
    std::shared_ptr<FakeListView> view = std::make_shared<FakeListView>();
    std::shared_ptr<SelectHeaderPresenter> presenter;
    struct Reports : SelectHeaderPresenterDelegate {
        // An entry without a value is a report of "none", while an empty list means that nothing
        // was reported.
        std::vector<std::optional<QString>> headers;
        void didSelect(const std::optional<QString>& header, ImportHeaderItem) override {
            headers.push_back(header);
        }
    };
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();

    // "Title" occurs twice among the five columns, as it may in a real file, so that the tests can
    // see repeated names merged. The field is always the author list, which gives the screen its
    // title.
    explicit Picker(std::optional<QString> selected) {
        presenter = std::make_shared<SelectHeaderPresenter>(
            ImportHeaderItem::authorList,
            QStringList{QStringLiteral("Title"), QStringLiteral("Author"), QStringLiteral("Author l-f"),
                        QStringLiteral("Title"), QStringLiteral("Notes")},
            std::move(selected), coordinator);
        presenter->setDelegate(reports);
        presenter->attach(view);
    }
    // Searches the rows on show, so a row hidden by a search is reported as a failure even though
    // its column exists.
    SelectableItem item(const QString& title) const {
        for (const auto& section : view->sections)
            for (const auto& row : section.items)
                if (row.title == title)
                    return row;
        ADD_FAILURE() << "no row " << title.toStdString();
        return {};
    }
};

} // namespace

TEST(SelectHeaderPresenter, OffersEachColumnOnceUnderTheChoiceOfNone) {
    Picker picker(QStringLiteral("Author"));
    EXPECT_EQ(picker.view->title, text("AuthorList"));
    EXPECT_EQ(picker.view->selectHidden, std::optional<bool>(true));
    EXPECT_EQ(picker.view->searchable, std::optional<bool>(false));
    EXPECT_EQ(picker.view->multiple, std::optional<bool>(false));
    // Five columns with one repeated name leave four, and the row for none makes five. The
    // repeated name keeps its first place.
    EXPECT_EQ(picker.view->rowTitles(),
              (QStringList{text("SelectHeaderNone"), QStringLiteral("Title"), QStringLiteral("Author"),
                           QStringLiteral("Author l-f"), QStringLiteral("Notes")}));
    EXPECT_TRUE(picker.presenter->isSelected(picker.item(QStringLiteral("Author"))));
    EXPECT_FALSE(picker.presenter->isSelected(picker.item(text("SelectHeaderNone"))));

    // The chosen column again: the picker stays and reports nothing.
    picker.presenter->didSelect(picker.item(QStringLiteral("Author")));
    EXPECT_TRUE(picker.reports->headers.empty());
    EXPECT_TRUE(picker.coordinator->calls.isEmpty());

    // None clears the field and goes back; leaving reports the same choice once more.
    picker.presenter->didSelect(picker.item(text("SelectHeaderNone")));
    picker.presenter->viewWillDisappear();
    // The first report comes from the tap and the second from leaving. The single "pop" below
    // shows that leaving does not go back again.
    EXPECT_EQ(picker.reports->headers, (std::vector<std::optional<QString>>{std::nullopt, std::nullopt}));
    EXPECT_EQ(picker.coordinator->calls, QStringList{QStringLiteral("pop")});
    EXPECT_TRUE(picker.presenter->isSelected(picker.item(text("SelectHeaderNone"))));
}

TEST(SelectHeaderPresenter, SearchIgnoresCaseAndKeepsTheFileOrder) {
    Picker picker(std::nullopt);
    picker.presenter->search(QStringLiteral("AUTH"));
    // The row for none is filtered like the others and does not match, so it is missing while a
    // search is on.
    EXPECT_EQ(picker.view->rowTitles(),
              (QStringList{QStringLiteral("Author"), QStringLiteral("Author l-f")}));
    picker.presenter->search(QStringLiteral("zzz"));
    EXPECT_TRUE(picker.view->rowTitles().isEmpty());
    picker.presenter->cancelSearch();
    EXPECT_EQ(picker.view->rowTitles().size(), 5);
    // Leaving without a choice keeps the field as it was: absent.
    picker.presenter->viewWillDisappear();
    EXPECT_EQ(picker.reports->headers, (std::vector<std::optional<QString>>{std::nullopt}));
    // The presenter still takes a choice after it has reported on leaving, and the newest report
    // carries it.
    picker.presenter->didSelect(picker.item(QStringLiteral("Notes")));
    EXPECT_EQ(picker.reports->headers.back(), std::optional<QString>(QStringLiteral("Notes")));
}

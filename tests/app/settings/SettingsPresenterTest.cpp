// The settings list's logic against stand-in screens and roles, with the real store for deleting all
// books and the real export service.

#include "SettingsTestSupport.h"

#include "app/settings/SettingsPresenter.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/services/HapticFeedbackService.h"
#include "kit/transfer/ExportService.h"
#include "kit/transfer/LocalExportServiceError.h"
#include "platform/core/Clock.h"
#include "platform/core/Localized.h"

using namespace settingstest;
using platform::Localized;

namespace {

// Looks the expected wording up by key instead of spelling it out, so the checks hold whatever
// language the tests run in.
QString text(const char* key) {
    return Localized::string(QLatin1String(key));
}

// Reduces rows to their titles in list order, so that one comparison checks wording, order and
// number of rows together.
QStringList titles(const QList<IconCellItem>& rows) {
    QStringList out;
    for (const auto& row : rows)
        out << row.title;
    return out;
}

// The expected counterpart of titles(): keys in the order the rows or buttons must appear. An
// empty list of keys gives an empty list.
QStringList texts(std::initializer_list<const char*> keys) {
    QStringList out;
    for (const char* key : keys)
        out << text(key);
    return out;
}

// Builds the environment a presenter is given. The handlers are the URL schemes that count as
// installed: "mailto" makes canSendMail true, and canOpenUrl compares just the scheme of the URL
// it is asked about. With the default of no handlers both answer false.
SettingsEnvironment environment(OperativeSystem system, bool icons, QStringList handlers = {}) {
    SettingsEnvironment environment;
    environment.operativeSystem = system;
    environment.supportsAlternateIcons = icons;
    // Both lambdas capture the list by value, because they are called long after this function's
    // parameter is gone.
    environment.canSendMail = [handlers] { return handlers.contains(QStringLiteral("mailto")); };
    environment.canOpenUrl = [handlers](const QUrl& url) { return handlers.contains(url.scheme()); };
    // The mail test builds its expected subject "Books 2.1 (57)" from these three values, so a
    // change here must be made there too.
    environment.appInfo = {QStringLiteral("Books"), QStringLiteral("2.1"), QStringLiteral("57")};
    return environment;
}

// An export service that answers what it is given, from another thread.
class AnsweringExportService : public ExportService {
public:
    // What the next export completes with. A test sets it before choosing a format; run() copies
    // it, so a later change does not reach an export that has already started.
    platform::Result<QUrl> answer = QUrl();
    // The formats asked for, in order. It is written on the caller's thread before the worker
    // starts, so a test can read it there without a lock.
    QStringList calls;
    // Completions called so far.
    std::shared_ptr<std::atomic<int>> answered = std::make_shared<std::atomic<int>>(0);
    void csvExport(ExportCompletion completion) override {
        run(QStringLiteral("csv"), std::move(completion));
    }
    void pdfExport(ExportCompletion completion) override {
        run(QStringLiteral("pdf"), std::move(completion));
    }

private:
    // Records the format, then completes from a detached thread. The thread takes copies of the
    // answer and of the shared counter rather than this, since it may still be running when the
    // service is destroyed.
    void run(const QString& kind, ExportCompletion completion) {
        calls << kind;
        std::thread([answer = answer, answered = answered, completion = std::move(completion)] {
            // The counter goes up after the completion has returned. Reaching n therefore proves
            // that n completions have run, but not that work they queued for another thread is
            // done.
            completion(answer);
            ++*answered;
        }).detach();
    }
};

// Forwards to the store's repository; its removeAll fails when asked to.
class FailingRemoveAll : public LocalBookRepository {
public:
    // Apart from removeAll, the methods complete at once on the caller's thread: the fetches with
    // empty lists, the writes with a plain success. Nothing is stored, so this repository suits
    // tests that do not look at books afterwards.
    void fetch(BookListRequest, Completion<QList<Book>> completion) override { completion(QList<Book>()); }
    void fetchLite(BookListRequest, Completion<QList<BookLite>> completion) override {
        completion(QList<BookLite>());
    }
    void add(BookState, const Book&, Completion<bool> completion) override { completion(true); }
    void insert(const Book&, bool, Completion<bool> completion) override { completion(true); }
    void insert(const QList<Book>&, Completion<ImportResponse> completion) override {
        completion(ImportResponse());
    }
    void update(const Book&, Completion<bool> completion) override { completion(true); }
    void update(const QList<Book>&, Completion<bool> completion) override { completion(true); }
    void remove(const Book&, Completion<bool> completion) override { completion(true); }
    // Fails on each call, and from another thread, so the presenter has to cope with an answer
    // that does not arrive on the thread that asked.
    void removeAll(Completion<bool> completion) override {
        std::thread([completion] {
            completion(platform::fail(platform::Error::generic(QStringLiteral("disk I/O error"))));
        }).detach();
    }
    void set(const Book& book, ReadStatus, Completion<Book> completion) override { completion(book); }
    // Hands back the second of the two progress arguments together with the unchanged book; the
    // first one is dropped.
    void set(const Book& book, std::optional<Progress>, std::optional<Progress> progress, ReadStatus,
             Completion<std::pair<Book, std::optional<Progress>>> completion) override {
        completion(std::make_pair(book, progress));
    }
};

// Wires a real presenter to fakes and shows its rows. The members are destroyed in reverse order,
// so the presenter goes before the library whose defaults it was given; keep library first and
// presenter last.
struct Presenter {
    SettingsLibrary library;
    std::shared_ptr<FakeSetting> setting = std::make_shared<FakeSetting>();
    std::shared_ptr<FakeSettingsView> view = std::make_shared<FakeSettingsView>();
    std::shared_ptr<HapticFeedbackService> feedback;
    // Texts the feedback service hands to its notice callback. The failed delete expects this to
    // stay empty, since the alert has already told the user.
    QStringList notices;
    std::shared_ptr<SettingsPresenter> presenter;

    // A null export service or repository is replaced by the one from the library's factory, so a
    // test passes a fake just for the part it wants to control.
    explicit Presenter(SettingsEnvironment environment,
                       std::shared_ptr<ExportService> exportService = nullptr,
                       std::shared_ptr<LocalBookRepository> books = nullptr, bool showDismiss = true) {
        // The callback captures this to append to notices, so the fixture must stay where it was
        // built and must not be copied or moved.
        feedback = std::make_shared<HapticFeedbackService>(
            true, [this](const QString& notice, const QString&) { notices << notice; });
        presenter = std::make_shared<SettingsPresenter>(
            exportService ? exportService : library.factory->exportService(),
            books ? books : library.factory->localBookRepository(), feedback,
            QStringLiteral("help@example.org"), showDismiss, setting, std::move(environment),
            *library.defaults);
        // Fills the view's three lists, which row() and tap() search. A test that changes a
        // setting has to call this again to see new row values.
        presenter->loadSettingRows(view);
    }
    // Searches the lists in the order shown and returns the first match. A missing row records a
    // failure without ending the test, and the caller goes on with a default item.
    IconCellItem row(IconCellAction action) const {
        for (const auto& list : {view->data, view->other, view->info})
            for (const auto& item : list)
                if (item.action == action)
                    return item;
        ADD_FAILURE() << "no row for action " << static_cast<int>(action);
        return {};
    }
    // Goes through row(), so tapping a row that is not on screen fails the test instead of passing
    // unnoticed.
    void tap(IconCellAction action) { presenter->didSelectSettingAction(row(action)); }
};

} // namespace

TEST(SettingsPresenter, RowsFollowTheSystemAndTheIconSupport) {
    struct Case {
        OperativeSystem system;
        bool icons;
        QStringList other;
    };
    const QStringList data = texts({"ManageTags", "ManageSeries", "ManageAuthors", "ManageCategories",
                                    "LoanedOut", "Import", "Export", "DeleteAll"});
    const QStringList info = texts({"About", "SendEmail"});
    // The four cases cover both systems with and without icon support. Just the middle list
    // varies: icon support adds "SelectIcon", iOS adds "ReduceHaptic", and with both the icon row
    // comes first.
    for (const Case& c :
         {Case{OperativeSystem::macOS, false, {}}, Case{OperativeSystem::macOS, true, texts({"SelectIcon"})},
          Case{OperativeSystem::iOS, false, texts({"ReduceHaptic"})},
          Case{OperativeSystem::iOS, true, texts({"SelectIcon", "ReduceHaptic"})}}) {
        Presenter fixture(environment(c.system, c.icons));
        EXPECT_EQ(titles(fixture.view->data), data);
        EXPECT_EQ(titles(fixture.view->other), c.other);
        EXPECT_EQ(titles(fixture.view->info), info);
        EXPECT_EQ(fixture.view->dismissVisible, std::optional<bool>(true));
    }
    // The fixtures in the loop use the default showDismiss of true; this one passes false, to
    // prove that the view is told the value given and not a constant.
    Presenter tab(environment(OperativeSystem::macOS, true), nullptr, nullptr, false);
    EXPECT_EQ(tab.view->dismissVisible, std::optional<bool>(false));
}

TEST(SettingsPresenter, RowsOpenTheirScreensAndFlows) {
    // iOS with icon support is the one combination that shows both optional rows, so each action
    // below can be tapped.
    Presenter fixture(environment(OperativeSystem::iOS, true));
    const std::vector<std::pair<IconCellAction, QString>> cases{
        {IconCellAction::manageTags, QStringLiteral("tags:0")},
        {IconCellAction::manageSeries, QStringLiteral("series:0")},
        {IconCellAction::manageAuthors, QStringLiteral("authors:0")},
        {IconCellAction::manageCategories, QStringLiteral("categories:0")},
        {IconCellAction::manageLending, QStringLiteral("lending")},
        {IconCellAction::fileImport, QStringLiteral("import")},
        {IconCellAction::about, QStringLiteral("about")},
        {IconCellAction::selectIcon, QStringLiteral("icons")},
    };
    for (const auto& [action, call] : cases) {
        // Without this the second case would compare {"tags:0", "series:0"} with {"series:0"}.
        fixture.setting->calls.clear();
        fixture.tap(action);
        EXPECT_EQ(fixture.setting->calls, QStringList{call}) << call.toStdString();
    }
    // The haptic row works through its switch, so a plain tap must neither open a screen nor show
    // an alert.
    fixture.setting->calls.clear();
    fixture.tap(IconCellAction::reduceHaptic);
    EXPECT_TRUE(fixture.setting->calls.isEmpty());
    EXPECT_TRUE(fixture.view->alerts.empty());
}

TEST(SettingsPresenter, TheHapticSwitchStoresTheOppositeAndSwitchesTheServiceAtOnce) {
    Presenter fixture(environment(OperativeSystem::iOS, false));
    // Nothing stored: haptics are on, so "reduce" is off.
    EXPECT_EQ(fixture.row(IconCellAction::reduceHaptic).accessoryInfo, std::optional<bool>(false));
    // The row says "reduce" while the preference says "enabled", so the value is inverted on the
    // way: true here must be stored as false.
    fixture.presenter->switchChanged(fixture.row(IconCellAction::reduceHaptic), true);
    EXPECT_FALSE(Preferences(*fixture.library.defaults).hapticFeedbackEnabled());
    EXPECT_FALSE(fixture.feedback->isEnabled());
    // row() reads what the view was last given, so the rows are loaded again to show the stored
    // value turned back into "reduce is on".
    fixture.presenter->loadSettingRows(fixture.view);
    EXPECT_EQ(fixture.row(IconCellAction::reduceHaptic).accessoryInfo, std::optional<bool>(true));
    // A switch of another row changes nothing.
    fixture.presenter->switchChanged(fixture.row(IconCellAction::about), false);
    // The value false was chosen for the other row on purpose. Had it been taken for the haptic
    // switch, the stored preference would have gone back to true and this check would fail.
    EXPECT_FALSE(Preferences(*fixture.library.defaults).hapticFeedbackEnabled());
}

TEST(SettingsPresenter, DeleteAllRemovesBooksAndProgressButKeepsTags) {
    Presenter fixture(environment(OperativeSystem::macOS, true));
    Book dune = libraryBook(QStringLiteral("Dune"));
    // One tag sits on a book and the other, added below, on none; both must outlive the books.
    dune.tagList = {Tag(QStringLiteral("t1"), QStringLiteral("favourites"), std::nullopt, 1)};
    fixture.library.addBook(dune);
    fixture.library.addBook(libraryBook(QStringLiteral("Emma")));
    fixture.library.addTag(Tag(QStringLiteral("t2"), QStringLiteral("unused"), std::nullopt, 0));
    // Tied to the book by its id, so the check further down can tell whether the progress went
    // along with its book.
    fixture.library.addProgress(Progress(QStringLiteral("p1"), dune.id, platform::Clock::now(), 0, 40));
    ASSERT_EQ(fixture.library.books().size(), 2);

    // Cancel deletes nothing.
    fixture.tap(IconCellAction::deleteAll);
    ASSERT_EQ(fixture.view->alerts.size(), 1u);
    EXPECT_EQ(fixture.view->alerts[0].titles(), texts({"Cancel", "DeleteAllAction"}));
    fixture.view->alerts[0].choose(text("Cancel"));
    EXPECT_EQ(fixture.library.books().size(), 2);

    // The second tap adds a second alert, so the answer goes to the last one; the first was
    // already cancelled.
    fixture.tap(IconCellAction::deleteAll);
    fixture.view->alerts.back().choose(text("DeleteAllAction"));
    // The deletion finishes later, and its feedback event is the sign that it is over. The store
    // is read after that, not straight after the choice.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !fixture.feedback->events().isEmpty(); }));
    EXPECT_EQ(fixture.feedback->events().last().kind, FeedbackEvent::Kind::success);
    EXPECT_TRUE(fixture.library.books().isEmpty());
    EXPECT_TRUE(fixture.library.progress(dune.id).isEmpty());
    QStringList tagNames;
    for (const Tag& tag : fixture.library.tags())
        tagNames << tag.name();
    // The expected names are in alphabetical order, so the check does not depend on the order in
    // which the store returns tags.
    tagNames.sort();
    EXPECT_EQ(tagNames, (QStringList{QStringLiteral("favourites"), QStringLiteral("unused")}));
    EXPECT_EQ(fixture.view->alerts.size(), 2u); // no error alert
}

TEST(SettingsPresenter, AFailedDeleteAllIsToldOnceInAnErrorAlert) {
    Presenter fixture(environment(OperativeSystem::macOS, true), nullptr,
                      std::make_shared<FailingRemoveAll>());
    fixture.tap(IconCellAction::deleteAll);
    fixture.view->alerts.back().choose(text("DeleteAllAction"));
    // The settings show that they wait for the store, until it answers.
    EXPECT_EQ(fixture.view->savings, std::vector<bool>{true});
    // The first alert is the question and the second the error.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.view->alerts.size() == 2; }));
    EXPECT_EQ(fixture.view->savings, (std::vector<bool>{true, false}));
    EXPECT_EQ(fixture.view->alerts.back().title, text("DeleteAllErrorTitle"));
    EXPECT_TRUE(fixture.view->alerts.back().message->contains(QStringLiteral("disk I/O error")));
    EXPECT_EQ(fixture.feedback->events().last().kind, FeedbackEvent::Kind::error);
    // Gives a notice that is still queued the chance to arrive; without this the check for an
    // empty list could pass too early.
    testsupport::drainMainQueue();
    EXPECT_TRUE(fixture.notices.isEmpty()) << "told twice";
}

TEST(SettingsPresenter, ExportOffersPdfAndCsvAndHandsTheFileToThePicker) {
    Presenter fixture(environment(OperativeSystem::macOS, true));
    fixture.library.addBook(libraryBook(QStringLiteral("Dune")));
    fixture.tap(IconCellAction::fileExport);
    ASSERT_EQ(fixture.view->alerts.size(), 1u);
    // A copy, because the same sheet is answered three times below and a reference into the alert
    // list could dangle if another alert were added.
    const ShownAlert sheet = fixture.view->alerts[0];
    EXPECT_TRUE(sheet.sheet);
    EXPECT_EQ(sheet.title, text("ExportTitle"));
    EXPECT_EQ(sheet.titles(), texts({"ExportToPdf", "ExportToCsv", "Cancel"}));

    sheet.choose(text("Cancel"));
    // Lets queued work run first, so that an export wrongly started by Cancel has a chance to show
    // up.
    testsupport::drainMainQueue();
    EXPECT_TRUE(fixture.setting->calls.isEmpty());

    // Each choice is paired with the file ending it must produce, so swapped formats would be
    // noticed.
    for (const auto& [choice, suffix] :
         {std::pair{"ExportToCsv", ".csv"}, std::pair{"ExportToPdf", ".pdf"}}) {
        fixture.setting->calls.clear();
        sheet.choose(text(choice));
        // The export runs in the background; the call to the role marks its end. An assertion is
        // used because the checks below read the exported file.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !fixture.setting->calls.isEmpty(); })) << choice;
        EXPECT_EQ(fixture.setting->calls, QStringList{QStringLiteral("picker")});
        ASSERT_TRUE(fixture.setting->exported);
        EXPECT_TRUE(fixture.setting->exported->toLocalFile().endsWith(QLatin1String("Shelvara") +
                                                                      QLatin1String(suffix)));
        EXPECT_TRUE(QFile::exists(fixture.setting->exported->toLocalFile()));
    }
    // Still just the sheet itself, so neither export raised an error alert.
    EXPECT_EQ(fixture.view->alerts.size(), 1u);
}

TEST(SettingsPresenter, AFailedExportOrSaveShowsAnErrorAlert) {
    // One sheet, alerts[0], is answered four times in this test. The first three answers each add
    // an error alert, taking the count from 1 to 4, and the last must leave it there.
    auto service = std::make_shared<AnsweringExportService>();
    service->answer = platform::fail(platform::Error::generic(QStringLiteral("no room left")));
    Presenter fixture(environment(OperativeSystem::macOS, true), service);
    fixture.tap(IconCellAction::fileExport);
    fixture.view->alerts[0].choose(text("ExportToCsv"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.view->alerts.size() == 2; }));
    EXPECT_EQ(fixture.view->alerts[1].title, text("ExportErrorTitle"));
    EXPECT_TRUE(fixture.view->alerts[1].message->contains(QStringLiteral("no room left")));
    // A failed export leaves no file to hand on, so the role must not be asked for a place to
    // save.
    EXPECT_TRUE(fixture.setting->calls.isEmpty());

    // The export worked but the copy to the chosen place did not.
    service->answer = QUrl::fromLocalFile(writeFile(QStringLiteral("Shelvara.csv"), "x"));
    // The service now succeeds and the role fails instead, so the error has to come back from the
    // later step and still reach the user.
    fixture.setting->exportAnswer =
        platform::fail(platform::Error::generic(QStringLiteral("read-only folder")));
    fixture.view->alerts[0].choose(text("ExportToPdf"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.view->alerts.size() == 3; }));
    EXPECT_TRUE(fixture.view->alerts[2].message->contains(QStringLiteral("read-only folder")));
    // Shows that each button reached its own export method, in the order the buttons were chosen.
    EXPECT_EQ(service->calls, (QStringList{QStringLiteral("csv"), QStringLiteral("pdf")}));

    // A listing that cannot be laid out says why; an export stopped by the program's end shows nothing.
    service->answer = platform::fail(platform::Error(LocalExportServiceError::cannotLayOutPdf,
                                                     QStringLiteral("The entry of “X” is too long")));
    fixture.view->alerts[0].choose(text("ExportToPdf"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.view->alerts.size() == 4; }));
    EXPECT_EQ(fixture.view->alerts[3].title, text("ExportErrorTitle"));
    // Compared as a whole, unlike the messages above: the general text, a blank line, then the
    // reason carried by the error.
    EXPECT_EQ(*fixture.view->alerts[3].message,
              text("ExportErrorMessage") + QStringLiteral("\n\nThe entry of “X” is too long"));
    service->answer = platform::fail(LocalExportServiceError::stopped);
    fixture.view->alerts[0].choose(text("ExportToPdf"));
    // No alert is expected, so there is none to wait for. The completions are counted instead: one
    // CSV and three PDF exports make four.
    ASSERT_TRUE(testsupport::waitUntil([&] { return *service->answered == 4; }));
    // The completion has returned, but what it queued may still be pending; this gives an unwanted
    // alert time to appear before the count is checked.
    testsupport::settle();
    EXPECT_EQ(fixture.view->alerts.size(), 4u);
}

TEST(SettingsPresenter, OnTouchDevicesTheExportIsShared) {
    auto service = std::make_shared<AnsweringExportService>();
    service->answer = QUrl::fromLocalFile(writeFile(QStringLiteral("Shelvara.pdf"), "%PDF"));
    Presenter fixture(environment(OperativeSystem::iOS, true), service);
    fixture.tap(IconCellAction::fileExport);
    fixture.view->alerts[0].choose(text("ExportToPdf"));
    // On iOS the file goes to the view for sharing, and the role, which shows the picker on macOS,
    // is not called.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !fixture.view->shared.isEmpty(); }));
    EXPECT_EQ(fixture.view->shared.first(), *service->answer);
    EXPECT_TRUE(fixture.setting->calls.isEmpty());
}

TEST(SettingsPresenter, FeedbackMailGoesToTheProgramsTheDesktopHas) {
    const QString subject = QStringLiteral("Books 2.1 (57)");
    // One line of the table: which programs exist, whether the role manages to send, and what the
    // user then sees.
    struct Case {
        OperativeSystem system;
        QStringList handlers;
        bool mailWorks;
        QStringList sheet; // empty: no sheet
        QStringList calls; // what the role was asked without a choice in a sheet
        bool cannotSend;
    };
    // The form in which the fake role records a mail request: subject first, then the address the
    // fixture gave the presenter.
    const QString mail = QStringLiteral("mail:") + subject + QStringLiteral(":help@example.org");
    const std::vector<Case> cases{
        // A desktop with one mail program writes with it at once; with none (or when it fails) it says so.
        {OperativeSystem::macOS, {QStringLiteral("mailto")}, true, {}, {mail}, false},
        {OperativeSystem::macOS, {}, false, {}, {mail}, true},
        {OperativeSystem::macOS, {QStringLiteral("mailto")}, false, {}, {mail}, true},
        // Another program as well: the user chooses.
        {OperativeSystem::macOS,
         {QStringLiteral("mailto"), QStringLiteral("googlegmail")},
         true,
         texts({"Mail", "Gmail", "Cancel"}),
         {},
         false},
        {OperativeSystem::iOS,
         {QStringLiteral("readdle-spark")},
         true,
         texts({"Spark", "Cancel"}),
         {},
         false},
        {OperativeSystem::iOS, {}, true, {}, {}, true},
    };
    for (const Case& c : cases) {
        Presenter fixture(environment(c.system, false, c.handlers));
        // What the role reports back when asked to write a mail. It matters in the macOS cases
        // without a sheet, where a failure must end in the alert.
        fixture.setting->mailAnswer = c.mailWorks;
        fixture.tap(IconCellAction::contact);
        // The role's answer may be handled later, so queued work runs before the calls and alerts
        // are read.
        testsupport::drainMainQueue();
        EXPECT_EQ(fixture.setting->calls, c.calls);
        // An error alert can also be the first alert, so the sheet flag decides and not the mere
        // presence of one.
        const bool sheetShown = !fixture.view->alerts.empty() && fixture.view->alerts[0].sheet;
        EXPECT_EQ(sheetShown, !c.sheet.isEmpty());
        if (sheetShown) {
            EXPECT_EQ(fixture.view->alerts[0].title, text("SendEmailTitle"));
            EXPECT_EQ(fixture.view->alerts[0].titles(), c.sheet);
            // Takes the first program offered: "Mail" in the macOS case, "Spark" in the iOS one.
            fixture.view->alerts[0].choose(c.sheet.first());
            testsupport::drainMainQueue();
            EXPECT_EQ(fixture.setting->calls.size(), 1);
            EXPECT_TRUE(fixture.setting->calls.value(0).contains(subject));
        }
        // Looks at the last alert, since an error would come after a sheet. In the cases with a
        // sheet the last alert is the sheet, whose title differs, so this stays false.
        const bool cannotSend = !fixture.view->alerts.empty() &&
                                fixture.view->alerts.back().title == text("CannotShowEmailComposerTitle");
        EXPECT_EQ(cannotSend, c.cannotSend);
        if (cannotSend) {
            // The message must name the address, so that the user can still write from elsewhere.
            EXPECT_TRUE(fixture.view->alerts.back().message->contains(QStringLiteral("help@example.org")));
        }
    }
}

TEST(SettingsPresenter, ClosingAsksTheFlowToEnd) {
    Presenter fixture(environment(OperativeSystem::macOS, true));
    // The presenter passes the request on to the role, and that single call is what is checked.
    fixture.presenter->dismiss();
    EXPECT_EQ(fixture.setting->calls, QStringList{QStringLiteral("close")});
}

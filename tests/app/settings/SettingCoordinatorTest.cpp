// The settings flow with its real screens in an offscreen window: the column beside the list, the child
// flows, the import from the file row to the result alert, export through the save chooser, mail and
// links through the desktop stand-in, and closing the flow presented from the library.

#include "SettingsTestSupport.h"

#include "app/lending/LendCoordinator.h"
#include "app/lending/LendListViewController.h"
#include "app/lists/NavigateCoordinator.h"
#include "app/settings/AlternateIconHost.h"
#include "app/settings/FeedbackMail.h"
#include "app/settings/ImportViewController.h"
#include "app/settings/ImportingCoordinator.h"
#include "app/settings/InfoViewController.h"
#include "app/settings/SettingCoordinator.h"
#include "app/settings/SettingsViewController.h"
#include "app/shell/controls/LinkButton.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "app/shell/flow/PlaceholderScreen.h"
#include "app/shell/window/MainNavigationController.h"
#include "kit/model/Preferences.h"
#include "kit/transfer/BookCsvWriter.h"
#include "platform/core/Clock.h"
#include "platform/core/Localized.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Window.h"
#include "support/OutputPathCases.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>
#include <QUrlQuery>

using namespace settingstest;
using platform::Localized;

namespace {

QString text(const char* key) {
    return Localized::string(QLatin1String(key));
}

// The alert or sheet with a title that a controller presents, once it is there (not the loading alert).
std::shared_ptr<platform::AlertController>
presentedAlert(const std::shared_ptr<platform::ViewController>& screen) {
    // Kept outside the condition so that the controller found by the last poll is still at hand
    // after the wait.
    std::shared_ptr<platform::AlertController> alert;
    testsupport::waitUntil(
        [&] {
            alert = std::dynamic_pointer_cast<platform::AlertController>(screen->presentedViewController());
            return alert && alert->alertTitle();
        },
        std::chrono::seconds(30));
    // The wait may have run out while an untitled loading alert was up, so the title is checked
    // again. The result is null then, and callers must test it before use.
    return alert && alert->alertTitle() ? alert : nullptr;
}

} // namespace

TEST(SettingCoordinator, StartsWithTheListBesideThePlaceholder) {
    // Set before the flow is built, because the footer of the settings list shows the current
    // year. The fixed date makes that year 2031 whenever the test runs.
    const auto clock =
        platform::Clock::Scope::fixed(QDateTime(QDate(2031, 5, 1), QTime(12, 0), QTimeZone::utc()));
    Flow flow;
    auto split = flow.coordinator->splitViewController();
    EXPECT_EQ(split->tabBarItem().title, text("Settings"));
    // The list's navigation fills the primary column, and the placeholder stands in the detail
    // column until a row is chosen.
    EXPECT_EQ(split->viewController(platform::SplitViewController::Column::primary),
              flow.coordinator->navigationController());
    EXPECT_TRUE(std::dynamic_pointer_cast<PlaceholderScreen>(flow.coordinator->detailViewController()));
    auto screen = flow.settings();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->dataSource()->snapshot().numberOfSections(), 3);
    EXPECT_FALSE(screen->dismissBarButtonItem()); // a tab has no close button
    EXPECT_TRUE(
        screen->footerLabel()->text().startsWith(QCoreApplication::applicationName() + QStringLiteral(". ")));
    EXPECT_TRUE(screen->footerLabel()->text().endsWith(QStringLiteral(" 2031")));
}

TEST(SettingCoordinator, EachRowShowsItsScreenOnceAndChildFlowsReplaceEachOther) {
    Flow flow;
    flow.tapRow(IconCellAction::about);
    EXPECT_EQ(flow.coordinator->shownDetail(), SettingCoordinator::Detail::about);
    const auto about = flow.coordinator->detailScreen();
    EXPECT_TRUE(std::dynamic_pointer_cast<InfoViewController>(about));
    flow.tapRow(IconCellAction::about);
    // The same object, so tapping the row of the shown screen does not build it again and lose its
    // state.
    EXPECT_EQ(flow.coordinator->detailScreen(), about);
    EXPECT_EQ(flow.settings()->selectedItem()->action, IconCellAction::about);

    flow.tapRow(IconCellAction::manageSeries);
    // Held here so that the screen stays alive. Its address then cannot be reused by the next
    // screen, which keeps the comparison below meaningful.
    const auto series = flow.coordinator->detailScreen();
    flow.tapRow(IconCellAction::manageCategories);
    EXPECT_EQ(flow.coordinator->shownDetail(), SettingCoordinator::Detail::categories);
    EXPECT_NE(flow.coordinator->detailScreen(), series);
    // The test still holds the replaced screen, so the screen lives on, but the flow must have
    // taken its presenter away.
    EXPECT_FALSE(std::dynamic_pointer_cast<InfoViewController>(about)->presenter); // released

    flow.tapRow(IconCellAction::fileImport);
    ASSERT_EQ(flow.coordinator->childCoordinators().size(), 1u);
    auto import = flow.importScreen();
    ASSERT_TRUE(import);
    EXPECT_TRUE(import->presenter);
    flow.tapRow(IconCellAction::manageLending);
    // Still one child: the lending flow took the place of the import flow instead of joining it.
    ASSERT_EQ(flow.coordinator->childCoordinators().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<LendCoordinator>(flow.coordinator->childCoordinators()[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<LendListViewController>(flow.coordinator->detailScreen()));
    EXPECT_EQ(flow.coordinator->shownDetail(), SettingCoordinator::Detail::lending);
    // Replacing a child flow releases its screens in the same way as replacing a plain screen.
    EXPECT_FALSE(import->presenter);
    flow.tapRow(IconCellAction::about);
    // The about screen belongs to the settings flow itself, so showing it ends the lending flow
    // and starts no other.
    EXPECT_TRUE(flow.coordinator->childCoordinators().empty());

    // Rows that act at once leave the chosen row as it was.
    flow.tapRow(IconCellAction::fileExport);
    EXPECT_EQ(flow.settings()->selectedItem()->action, IconCellAction::about);
    auto sheet = presentedAlert(flow.settings());
    ASSERT_TRUE(sheet);
    // Closes the sheet, which the export row opened over the list.
    EXPECT_TRUE(sheet->chooseAction(text("Cancel")));
}

TEST(SettingCoordinator, ImportsAGoodreadsFileFromTheFileRowToTheResultAlert) {
    Flow flow;
    flow.desktop.desktop->openAnswer =
        writeFile(QStringLiteral("goodreads_library_export.csv"), goodreadsCsv());
    flow.tapRow(IconCellAction::fileImport);
    auto import = flow.importScreen();
    ASSERT_TRUE(import);
    // Import cannot be tapped until a file has been read.
    EXPECT_FALSE(import->importBarButtonItem()->isEnabled());
    ASSERT_TRUE(flow.pickImportFile());
    EXPECT_EQ(flow.desktop.desktop->openChoosers, 1);
    EXPECT_TRUE(import->importBarButtonItem()->isEnabled());
    // One row for the file and 17 for the fields of a book.
    EXPECT_EQ(import->dataSource()->snapshot().numberOfItems(), 18);

    // Publisher: none, through the column picker.
    auto navigation = flow.coordinator->childCoordinators().at(0)->navigationController();
    const auto& items = import->dataSource()->snapshot().itemIdentifiers();
    // Found by its id, so the test does not depend on where the publisher stands among the fields.
    const auto publisher = std::find_if(items.begin(), items.end(), [](const ImportItem& item) {
        return item.id() == QLatin1String("publisherImportItem");
    });
    ASSERT_NE(publisher, items.end());
    import->didTapRow(*import->dataSource()->indexPath(*publisher));
    testsupport::drainMainQueue();
    auto picker = std::dynamic_pointer_cast<SelectableListViewController>(navigation->topViewController());
    ASSERT_TRUE(picker);
    picker->didTapRow({0, 0}); // "None"
    testsupport::drainMainQueue();
    // Choosing a row closes the picker by itself and brings the import screen back to the top.
    EXPECT_EQ(navigation->topViewController(), import);
    EXPECT_FALSE(picker->presenter); // the popped picker let go of its presenter

    import->importDidTap();
    auto alert = presentedAlert(import);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), text("ImportSuccessTitle"));
    EXPECT_EQ(
        alert->message(),
        text("ImportSuccessMessage").arg(QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("0")));
    // The file has a publisher column that is matched by default, so a missing publisher shows
    // that the choice in the picker reached the store.
    for (const Book& book : flow.library.books())
        EXPECT_FALSE(book.publisher);
    EXPECT_TRUE(alert->chooseAction(text("Ok")));
    testsupport::drainMainQueue();
    // Ok ends the import flow as a whole: the child is gone, the placeholder is back and no row in
    // the list stays chosen.
    EXPECT_TRUE(flow.coordinator->childCoordinators().empty());
    EXPECT_TRUE(std::dynamic_pointer_cast<PlaceholderScreen>(flow.coordinator->detailViewController()));
    EXPECT_FALSE(flow.settings()->selectedItem());
}

TEST(SettingCoordinator, ALargeImportRunsOffTheMainThreadBehindTheLoadingIndicator) {
    Flow flow;
    // 10000 different titles, so the work lasts long enough to be watched. Row 100, for example,
    // reads "Book 100,Author 3,200", from 100 % 97 and 100 + 100 % 400.
    QByteArray csv = "Title,Author,Pages\n";
    for (int i = 0; i < 10000; ++i)
        csv += "Book " + QByteArray::number(i) + ",Author " + QByteArray::number(i % 97) + "," +
               QByteArray::number(100 + i % 400) + "\n";
    flow.desktop.desktop->openAnswer = writeFile(QStringLiteral("large.csv"), csv);
    flow.tapRow(IconCellAction::fileImport);
    auto import = flow.importScreen();
    ASSERT_TRUE(flow.pickImportFile());

    int ticks = 0;
    int ticksWhileLoading = 0;
    QTimer timer;
    // The timer is served by the main thread's event loop, so it ticks only while that thread is
    // free. Ticks during loading therefore show that the import does not block it.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        auto shown = std::dynamic_pointer_cast<platform::AlertController>(import->presentedViewController());
        // The accessory widget marks the loading alert; the result alert is recognised by its
        // title below.
        if (shown && shown->accessoryWidget())
            ++ticksWhileLoading;
    });
    // Started before the import so that its first moments are watched too.
    timer.start(5);
    import->importDidTap();
    std::shared_ptr<platform::AlertController> result;
    // Waits here and not through presentedAlert, whose 30 seconds could be too short for this many
    // rows.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            result = std::dynamic_pointer_cast<platform::AlertController>(import->presentedViewController());
            return result && result->alertTitle() == text("ImportSuccessTitle");
        },
        std::chrono::seconds(120)));
    timer.stop();
    // The window went on handling events while the rows were read and stored.
    EXPECT_GE(ticksWhileLoading, 3) << ticks;
    EXPECT_EQ(result->message(),
              text("ImportSuccessMessage")
                  .arg(QStringLiteral("10000"), QStringLiteral("10000"), QStringLiteral("0")));
    result->chooseAction(text("Ok"));
}

TEST(SettingCoordinator, ExportsAreCopiedToWhereTheUserChooses) {
    Flow flow;
    flow.library.addBook(libraryBook(QStringLiteral("Dune")));
    const QString folder = testsupport::makeTempDir();
    // For each format: the sheet's choice, the name of the target and the bytes its content must
    // start with. For CSV these are the first 20 characters of the writer's header, for PDF the
    // mark that opens such files.
    for (const auto& [choice, name, start] :
         {std::tuple{"ExportToCsv", "books.csv", BookCsvWriter::header.left(20).toUtf8()},
          std::tuple{"ExportToPdf", "books.pdf", QByteArray("%PDF")}}) {
        const QString target = folder + QLatin1Char('/') + QLatin1String(name);
        flow.desktop.desktop->saveAnswer = target;
        flow.tapRow(IconCellAction::fileExport);
        auto sheet = presentedAlert(flow.settings());
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(sheet->chooseAction(text(choice)));
        // The copy is made some time after the choice in the sheet, so the test waits for the file
        // to appear.
        ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(target); })) << name;
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().startsWith(start)) << name;
        // The chooser is offered the application's name with the ending of the chosen format, such
        // as "Shelvara.csv".
        EXPECT_TRUE(flow.desktop.desktop->saveSuggestions.last().endsWith(QStringLiteral("/Shelvara.") +
                                                                          QFileInfo(target).suffix()));
    }
    // A place that cannot be written: the alert says so.
    flow.desktop.desktop->saveAnswer = folder + QStringLiteral("/missing/books.csv");
    flow.tapRow(IconCellAction::fileExport);
    presentedAlert(flow.settings())->chooseAction(text("ExportToCsv"));
    auto alert = presentedAlert(flow.settings());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), text("ExportErrorTitle"));
}

namespace {

// The desktop stand-in that also tells when its save chooser is asked.
class ObservedDesktop : public FakeDesktop {
public:
    // May be empty; a test sets it to look around while the dialog counts as open.
    std::function<void()> saving;
    void chooseFileToSave(QWidget* parent, const QString& title, const QString& suggestedPath,
                          const QStringList& filters, StartFolder folder,
                          FileCompletion completion) override {
        if (saving)
            saving();
        FakeDesktop::chooseFileToSave(parent, title, suggestedPath, filters, folder, std::move(completion));
    }
};

QStringList entriesOf(const QString& folder) {
    // Hidden and system entries are included so that no leftover goes unseen, whatever its name or
    // kind. The entries "." and ".." would make each folder look filled.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

// An export waits in the program's own folder in the temporary folder while its save dialog is open, and
// once the dialog is over, whatever the answer (saved elsewhere, cancelled, a place that cannot be written),
// nothing of it is left there, the folder included.
TEST(SettingCoordinator, AnExportLeavesNothingInTheTemporaryFolderOnceItsDialogIsOver) {
    Flow flow;
    flow.library.addBook(libraryBook(QStringLiteral("Dune")));
    auto desktop = std::make_shared<ObservedDesktop>();
    platform::DesktopServices::setShared(desktop);
    // A fresh, empty folder serves as the temporary folder, so that files of other programs cannot
    // disturb the checks.
    const QString temporary = testsupport::makeTempDir();
    // Remembers an unset variable apart from an empty one, because the two are put back in
    // different ways.
    const std::optional<QByteArray> previousTemporary =
        qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    qputenv("TMPDIR", QFile::encodeName(temporary));
    // A guard, because a failed ASSERT leaves the test early and the changed variable would
    // otherwise stay for the tests that follow.
    const auto restore = qScopeGuard([&] {
        if (previousTemporary)
            qputenv("TMPDIR", *previousTemporary);
        else
            qunsetenv("TMPDIR");
    });
    const QString folder = testsupport::makeTempDir();
    // No answer means that the dialog is cancelled, and "fails" tells whether an alert must
    // follow. Both formats use the same paths, so the PDF round meets the file that the CSV round
    // saved.
    const struct Case {
        const char* label;
        std::optional<QString> answer;
        bool fails;
    } cases[] = {
        {"saved", folder + QStringLiteral("/saved"), false},
        {"cancelled", std::nullopt, false},
        {"a place that cannot be written", folder + QStringLiteral("/missing/saved"), true},
    };
    for (const char* choice : {"ExportToCsv", "ExportToPdf"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(choice) + ", " + c.label);
            desktop->saveAnswer = c.answer;
            QStringList whileOpen;
            // Lists each entry of the temporary folder followed by what it holds. One export
            // folder with one file in it gives two names, the folder first.
            desktop->saving = [&] {
                for (const QString& name : entriesOf(temporary))
                    whileOpen << name << entriesOf(temporary + u'/' + name);
            };
            // Counted before the tap, since the earlier rounds have already left their suggestions
            // in the list.
            const qsizetype asked = desktop->saveSuggestions.size();
            flow.tapRow(IconCellAction::fileExport);
            auto sheet = presentedAlert(flow.settings());
            ASSERT_TRUE(sheet);
            ASSERT_TRUE(sheet->chooseAction(text(choice)));
            ASSERT_TRUE(testsupport::waitUntil([&] { return desktop->saveSuggestions.size() > asked; }));
            // The export was there, in a folder of its own, while the dialog was open.
            ASSERT_EQ(whileOpen.size(), 2) << whileOpen.join(u' ').toStdString();
            EXPECT_TRUE(whileOpen[0].startsWith(QStringLiteral("shelvara-export-")));
            EXPECT_TRUE(whileOpen[1].startsWith(QStringLiteral("Shelvara.")));
            // The alert must be closed here, or the next round would find it instead of the export
            // sheet.
            if (c.fails) {
                auto alert = presentedAlert(flow.settings());
                ASSERT_TRUE(alert);
                EXPECT_EQ(alert->alertTitle(), text("ExportErrorTitle"));
                alert->chooseAction(text("Ok"));
            }
            // Checked without waiting, so the folder has to be gone as soon as the answer has been
            // dealt with.
            EXPECT_TRUE(entriesOf(temporary).isEmpty()) << entriesOf(temporary).join(u' ').toStdString();
        }
    }
}

// The chosen place holds a link, a folder, a FIFO...: the alert names it and says what is there, and
// nothing there (nor where a link leads) changes.
TEST(SettingCoordinator, AnExportIsWrittenOnlyToANewOrRegularFile) {
    Flow flow;
    flow.library.addBook(libraryBook(QStringLiteral("Dune")));
    const testsupport::OutputPathCases places;
    bool pictured = false;
    for (const testsupport::OutputPathCase& place : places.cases()) {
        // Places where writing succeeds are passed over; this test is about those where it must
        // not.
        if (place.outcome == testsupport::OutputPathCase::Outcome::written)
            continue;
        SCOPED_TRACE(place.name.toStdString());
        // The state of the places before the export, compared afterwards to find any change, also
        // behind a link.
        const auto before = places.snapshot();
        flow.desktop.desktop->saveAnswer = place.path;
        flow.tapRow(IconCellAction::fileExport);
        auto sheet = presentedAlert(flow.settings());
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(sheet->chooseAction(text("ExportToCsv")));
        auto alert = presentedAlert(flow.settings());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle(), text("ExportErrorTitle"));
        const QString message = alert->message().value_or(QString());
        // The user must learn both which path was turned down and what kind of thing is there.
        EXPECT_TRUE(message.contains(place.path) && message.contains(place.kind)) << message.toStdString();
        // One picture is enough, so just the first refused place is saved.
        if (!pictured && place.outcome == testsupport::OutputPathCase::Outcome::refused) {
            EXPECT_TRUE(
                testsupport::saveScreenshot(alert->sheetWindow() ? alert->sheetWindow() : alert->view(),
                                            QStringLiteral("settings-export-refused")));
            pictured = true;
        }
        EXPECT_EQ(places.snapshot(), before);
        ASSERT_TRUE(alert->chooseAction(text("Ok")));
        // The next round looks for the export sheet on the same screen, so this alert has to be
        // gone first.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !flow.settings()->presentedViewController(); }));
    }
}

TEST(SettingCoordinator, MailAndLinksGoToTheDesktopWithEachValueEncoded) {
    AppLinks links = AppLinks::defaults();
    // Without this address the about screen must hide the button, and opening it must do nothing.
    links.twitterUrl.reset();
    Flow flow(links);
    auto desktop = flow.desktop.desktop;
    // Holds characters with a meaning of their own in a link. Left as they are, "&" would start
    // another parameter and "#" would cut off the rest.
    const QString subject = QStringLiteral("Shelvara 1.0 (1) & friends=yes?#");
    // No program is registered for mail yet, so sending reports failure and opens nothing, which
    // lets the caller offer something else.
    EXPECT_FALSE(flow.coordinator->sendMail(subject, QStringLiteral("a&b@example.org")));
    EXPECT_TRUE(desktop->opened.isEmpty());
    desktop->handlers = {QStringLiteral("mailto")};
    EXPECT_TRUE(flow.coordinator->sendMail(subject, QStringLiteral("a&b@example.org")));
    EXPECT_TRUE(flow.coordinator->sendGmail(subject, QStringLiteral("a&b@example.org")));
    EXPECT_TRUE(flow.coordinator->sendSpark(subject, QStringLiteral("a&b@example.org")));
    ASSERT_EQ(desktop->opened.size(), 3);
    // Spaces become %20 and not "+", which a mail program may show as a plus sign. Brackets, "&",
    // "=", "?" and "#" are encoded as well.
    const QByteArray encodedSubject = "Shelvara%201.0%20%281%29%20%26%20friends%3Dyes%3F%23";
    // The "&" in the address is encoded too, while "@" stays readable.
    EXPECT_EQ(desktop->opened[0].toEncoded(), "mailto:a%26b@example.org?subject=" + encodedSubject);
    EXPECT_EQ(desktop->opened[1].toEncoded(),
              "googlegmail://co?to=a%26b@example.org&subject=" + encodedSubject);
    EXPECT_EQ(desktop->opened[2].toEncoded(),
              "readdle-spark://compose?subject=" + encodedSubject + "&recipient=a%26b@example.org");
    // Decoding gives back the exact subject, so nothing was encoded twice.
    EXPECT_EQ(QUrlQuery(desktop->opened[1]).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              subject);

    desktop->opened.clear();
    flow.tapRow(IconCellAction::about);
    auto about = std::dynamic_pointer_cast<InfoViewController>(flow.coordinator->detailScreen());
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->redditButton()->isVisible());
    EXPECT_FALSE(about->twitterButton()->isVisible()); // no address for it
    about->redditButton()->click();
    about->websiteButton()->click();
    about->facebookButton()->click();
    flow.coordinator->openTwitter();
    // Three links in the order of the clicks; the call for the missing address left no entry.
    EXPECT_EQ(desktop->opened, (QList<QUrl>{*links.redditUrl, *links.websiteUrl, *links.facebookUrl}));
    // As plain text, so characters that look like markup are shown and not interpreted.
    EXPECT_EQ(about->textLabel()->textFormat(), Qt::PlainText);
}

TEST(SettingCoordinator, PresentedFromTheLibraryItOpensOnceAndClosesWithCtrlW) {
    SettingsLibrary library;
    DesktopScope desktop;
    // On a first launch the library list would present the welcome sheet, which would stand in the
    // way of the settings.
    Preferences().setIsFirstLaunch(false);
    platform::Window window;
    auto navigation = platform::ViewController::make<MainNavigationController>();
    auto library_ = std::make_shared<NavigateCoordinator>(navigation, library.factory, BookState::library,
                                                          AppLinks::defaults());
    library_->start();
    window.resize(1000, 700);
    window.setRootViewController(navigation);
    window.show();
    testsupport::drainMainQueue();

    library_->showSettings();
    testsupport::drainMainQueue();
    // The second call comes while the settings are open and must not present them again.
    library_->showSettings();
    testsupport::drainMainQueue();
    ASSERT_EQ(library_->childCoordinators().size(), 1u);
    auto settings = std::dynamic_pointer_cast<SettingCoordinator>(library_->childCoordinators()[0]);
    ASSERT_TRUE(settings);
    auto split = settings->splitViewController();
    EXPECT_TRUE(split->isPresented());
    EXPECT_EQ(library_->childViewControllerStack().size(), 1u);
    auto screen = settings->settingsScreen();
    // Presented over the library, the list has a close button, unlike the list shown as a tab.
    ASSERT_TRUE(screen->dismissBarButtonItem());
    // Opens a child flow inside the settings, so that closing has to release more than one level.
    settings->showImport();

    // Brings the screen's shortcuts up to date before one of them is performed.
    screen->reloadKeyCommands();
    EXPECT_TRUE(screen->performKeyCommand(QKeySequence(Qt::CTRL | Qt::Key_W)));
    testsupport::drainMainQueue();
    // Closing must undo it on both sides: the library forgets the child flow and its controller,
    // and the settings empty their columns, end the import flow and let go of the presenter.
    EXPECT_TRUE(library_->childCoordinators().empty());
    EXPECT_TRUE(library_->childViewControllerStack().empty());
    EXPECT_FALSE(split->isPresented());
    EXPECT_TRUE(split->viewControllers().empty());
    EXPECT_TRUE(settings->childCoordinators().empty());
    EXPECT_FALSE(screen->presenter);
    window.close();
}

// The real choosers of the CSV import and the exports start in the user's Documents folder, and then in the
// folder where the user last chose a file of that kind in this run.
TEST(SettingCoordinator, ImportAndExportChoosersStartInDocumentsThenWhereTheUserLastChose) {
    Flow flow;
    flow.library.addBook(libraryBook(QStringLiteral("Dune")));
    testsupport::StandardFolders folders;
    platform::DesktopServices::setShared(nullptr);

    flow.tapRow(IconCellAction::fileImport);
    auto import = flow.importScreen();
    ASSERT_TRUE(import);
    import->didTapRow({0, 0});
    auto* chooser = qobject_cast<QFileDialog*>(testsupport::shownFileChooser());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->directory().absolutePath(), folders.documents);
    // Written outside the Documents folder, so that the remembered folder can be told from the
    // starting one.
    const QString elsewhere = writeFile(QStringLiteral("goodreads_library_export.csv"), goodreadsCsv());
    // This is the object name of the name field in Qt's own file dialog, so the lookup needs that
    // dialog and not the system's.
    chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(elsewhere); // typed, as a user may
    // QFileDialog makes accept() protected, while it is public in QDialog. The call is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog*>(chooser)->accept(); // as the Open button does
    // The button turns on once the file has been read, which shows that the choice was taken
    // before the chooser is opened again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return import->importBarButtonItem()->isEnabled(); }));
    import->didTapRow({0, 0});
    chooser = qobject_cast<QFileDialog*>(testsupport::shownFileChooser());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->directory().absolutePath(), QFileInfo(elsewhere).absolutePath());
    // Cancelling closes the chooser and leaves the remembered folder as it is, which the export
    // below relies on.
    chooser->reject();
    testsupport::drainMainQueue();

    // The export's chooser offers the file in the folder the import's was chosen from: both are documents.
    flow.tapRow(IconCellAction::fileExport);
    auto sheet = presentedAlert(flow.settings());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->chooseAction(text("ExportToCsv")));
    chooser = qobject_cast<QFileDialog*>(testsupport::shownFileChooser());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->directory().absolutePath(), QFileInfo(elsewhere).absolutePath());
    chooser->reject();
    testsupport::drainMainQueue();
}

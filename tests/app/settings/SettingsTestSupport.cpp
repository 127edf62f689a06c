/*
 * Builds the ground that settings tests stand on and drives the settings screens through it. A
 * library is set up over a temporary folder, and its helpers turn the repositories'
 * completion-based calls into blocking ones through wait, so a test can store and read back in
 * straight lines. Flow puts a coordinator and a shown window on top of such a library, and taps
 * rows by action. Work posted to the main queue is drained after each of these steps, so a test
 * sees its effects on return.
 */
#include "SettingsTestSupport.h"

#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/LocalProgressRepository.h"
#include "kit/persistence/LocalTagRepository.h"
#include "kit/transfer/BookCsvWriter.h"
#include "kit/transfer/CoverLookupSettings.h"
#include "kit/transfer/ExportFixtures.h"
#include "kit/transfer/GoodreadsFixtures.h"

#include <QDir>
#include <QFile>

namespace settingstest {

SettingsLibrary::SettingsLibrary() : folder(testsupport::makeTempDir()) {
    // Set before the factory is built, so that repositories made from it find this group folder.
    // The variable belongs to the whole process: a second library built later redirects it.
    qputenv("SHELVARA_GROUP_CONTAINER", (folder + QStringLiteral("/group")).toUtf8());
    defaults = std::make_unique<platform::UserDefaults>(folder + QStringLiteral("/defaults.json"));
    // Cover lookups of imported books go to a local server that has no covers.
    covers = std::make_unique<testsupport::StubHttpServer>();
    defaults->set(CoverLookupSettings::webAddressKey, covers->baseAddress());
    defaults->set(CoverLookupSettings::contentAddressKey, covers->baseAddress());
    AppRepositoryFactory::Environment environment;
    // The factory gets a bare pointer, while the library keeps ownership. Members are destroyed in
    // reverse order, so the library's hold on the factory goes before the preferences do.
    environment.userDefaults = defaults.get();
    factory = std::make_shared<AppRepositoryFactory>(environment);
}

void SettingsLibrary::addBook(const Book& book) {
    auto repository = factory->localBookRepository();
    const auto stored = wait<bool>([&](auto done) { repository->insert(book, true, done); });
    // ASSERT_TRUE leaves only this helper, which must return void for it; the calling test runs on
    // with the failure recorded.
    ASSERT_TRUE(stored.has_value()) << stored.error().description().toStdString();
}

void SettingsLibrary::addTag(const Tag& tag) {
    auto repository = factory->localTagRepository();
    const auto stored = wait<bool>([&](auto done) { repository->insert(tag, done); });
    ASSERT_TRUE(stored.has_value()) << stored.error().description().toStdString();
}

void SettingsLibrary::addProgress(const Progress& progress) {
    auto repository = factory->localProgressRepository();
    const auto stored = wait<bool>([&](auto done) { repository->upsert(progress, done); });
    ASSERT_TRUE(stored.has_value()) << stored.error().description().toStdString();
}

QList<Book> SettingsLibrary::books() {
    auto repository = factory->localBookRepository();
    const auto found = wait<QList<Book>>([&](auto done) { repository->fetch(BookListRequest(), done); });
    // A fetch that answers with an error reads as an empty list here.
    return found.value_or(QList<Book>());
}

QList<Tag> SettingsLibrary::tags() {
    auto repository = factory->localTagRepository();
    const auto found = wait<QList<Tag>>([&](auto done) {
        repository->fetch(std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt, done);
    });
    return found.value_or(QList<Tag>());
}

QList<Progress> SettingsLibrary::progress(const QString& bookId) {
    auto repository = factory->localProgressRepository();
    const auto found = wait<QList<Progress>>([&](auto done) { repository->fetch(bookId, done); });
    return found.value_or(QList<Progress>());
}

Book libraryBook(const QString& title) {
    Book book(QString(), nullptr);
    book.title = title;
    book.state = BookState::library;
    return book;
}

QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = QDir(testsupport::makeTempDir()).filePath(name);
    QFile file(path);
    // A short write counts as a failure too, and the path is returned either way.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

QByteArray goodreadsCsv() {
    return (transfertest::goodreadsHeader24 + QLatin1Char('\n') + transfertest::goodreadsRows24).toUtf8();
}

QByteArray shelvaraCsv() {
    return BookCsvWriter::csvText({transfertest::duneBook(), transfertest::leftHandBook()},
                                  transfertest::exportZone)
        .toUtf8();
}

QStringList ShownAlert::titles() const {
    QStringList out;
    for (const auto& action : actions)
        out << action.title;
    return out;
}

bool ShownAlert::choose(const QString& title) const {
    for (const auto& action : actions)
        if (action.title == title) {
            // An action without a handler still counts as chosen. With equal titles, the first one
            // wins.
            if (action.handler)
                action.handler();
            return true;
        }
    return false;
}

// Flattens the sections in order: rows A, B in one and C in the next give A, B, C.
QStringList FakeListView::rowTitles() const {
    QStringList out;
    for (const auto& section : sections)
        for (const auto& item : section.items)
            out << item.title;
    return out;
}

Flow::Flow(AppLinks links) {
    coordinator = std::make_shared<SettingCoordinator>(
        platform::ViewController::make<MainNavigationController>(), library.factory, false, std::move(links),
        library.defaults.get(), std::make_shared<NoIcons>());
    coordinator->start();
    window.resize(980, 760);
    window.setRootViewController(coordinator->flowViewController());
    window.show();
    testsupport::drainMainQueue();
}

Flow::~Flow() {
    window.close();
    // Runs what closing the window queued while the coordinator and library still exist, since
    // members are destroyed only after this body.
    testsupport::drainMainQueue();
}

void Flow::tapRow(IconCellAction action) {
    auto screen = settings();
    for (const auto& item : screen->dataSource()->snapshot().itemIdentifiers())
        if (item.action == action) {
            // The screen takes a position, so the item is mapped back through the data source it
            // came from.
            screen->didTapRow(*screen->dataSource()->indexPath(item));
            testsupport::drainMainQueue();
            return;
        }
    ADD_FAILURE() << "no row for action " << static_cast<int>(action);
}

} // namespace settingstest

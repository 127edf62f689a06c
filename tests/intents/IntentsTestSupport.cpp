/*
 * Gives the intents tests a library to work on and two ways to change it: handlers called inside
 * the test, and the shelvara-intents program run as a process of its own. The handlers of one
 * library share its clock, its count of announcements and its repositories, where a test can
 * switch on failures. Tests put books in and read them back through the store, or compare
 * snapshots of everything stored. Problems in these helpers are recorded as test failures without
 * stopping the test.
 */
#include "IntentsTestSupport.h"

#include "kit/persistence/CDProgress.h"
#include "kit/persistence/CDTag.h"
#include "kit/services/FilterService.h"
#include "platform/core/Clock.h"
#include "support/StartedProgram.h"

#include <QJsonDocument>
#include <QTimeZone>

namespace intentstest {

IntentsLibrary::IntentsLibrary()
    : now(std::make_shared<QDateTime>(QDate(2024, 5, 1), QTime(10, 0), platform::Clock::timeZone())) {
    // Recording a page reads and writes the reading record with the book: the progress repository's
    // faults fail it there.
    books->failRecord = [progress = progress] { return progress->failMostRecent || progress->failUpsert; };
}

UserCalendar IntentsLibrary::calendar() const {
    // The calendar holds the pointer, not the time: a test that changes the time it points to
    // moves the clock of handlers already made.
    return UserCalendar([now = now] { return *now; }, platform::Clock::timeZone());
}

IntentSaveAnnouncement::Announce IntentsLibrary::announce() const {
    // Every handler given this adds to the same count, which therefore tells the saves announced
    // by all of them together.
    return [announcements = announcements] { ++*announcements; };
}

std::shared_ptr<BookUpdateProgressIntentHandler> IntentsLibrary::progressHandler() const {
    return std::make_shared<BookUpdateProgressIntentHandler>(books, progress, calendar(), announce());
}

std::shared_ptr<BookModifyDetailsIntentHandler> IntentsLibrary::modifyHandler() const {
    return std::make_shared<BookModifyDetailsIntentHandler>(books, store.authors, store.categories,
                                                            store.series, store.tags, calendar(), announce());
}

std::shared_ptr<BookAddQuoteIntentHandler> IntentsLibrary::quoteHandler() const {
    return std::make_shared<BookAddQuoteIntentHandler>(books, calendar(), announce());
}

std::shared_ptr<BookGetAllIntentHandler> IntentsLibrary::getAllHandler() const {
    // Unlike the handlers above, this one is given no announcement to make.
    return std::make_shared<BookGetAllIntentHandler>(books, calendar());
}

void IntentsLibrary::insert(const Book& book) const {
    const auto inserted =
        servicestest::await<bool>([&](auto done) { store.books->insert(book, true, std::move(done)); });
    EXPECT_TRUE(inserted.has_value()) << book.id.toStdString();
}

std::optional<Book> IntentsLibrary::book(const QString& id) const {
    const auto books = servicestest::await<QList<Book>>([&](auto done) {
        store.books->fetch(BookListRequest(BookListRequest::Books::withIds({id})), std::move(done));
    });
    // A fetch that failed and an id that no book has both give nothing.
    if (!books || books->isEmpty())
        return std::nullopt;
    return books->front();
}

QList<Progress> IntentsLibrary::records(const QString& bookId) const {
    const auto records = servicestest::await<QList<Progress>>(
        [&](auto done) { store.progress->fetch(bookId, std::move(done)); });
    // A failed fetch also gives an empty list, so an empty result alone does not prove that the
    // book has no records.
    return records ? *records : QList<Progress>{};
}

QString IntentsLibrary::snapshot() const {
    QStringList lines;
    // A service of its own reads what the store file holds, whichever program wrote it.
    auto service = std::make_shared<DataPersistorService>();
    auto context = service->privateManagedObjectContext();
    // The block fills lines by reference, so it must be over before they are joined below.
    context->performAndWait([&] {
        for (const QString& entity : {u"CDBook"_qs, u"CDWriter"_qs, u"CDCategory"_qs, u"CDTag"_qs,
                                      u"CDSeries"_qs, u"CDProgress"_qs, u"CDContact"_qs}) {
            auto rows = service->getSyncObjects(entity, std::nullopt, std::nullopt, std::nullopt,
                                                std::nullopt, *context);
            // An entity that cannot be read gets a line of its own, or it would look the same as
            // one without rows.
            if (!rows) {
                lines << entity + u" unreadable"_qs;
                continue;
            }
            QStringList entityLines;
            for (const auto& row : *rows) {
                const platform::EntityDescription& description = row->entity();
                QStringList values;
                for (int i = 0; i < int(description.attributes().size()); ++i) {
                    const QVariant value = row->value(i);
                    // Bytes are written as base64 to stay printable. A list of a and b has no
                    // single string form and reads a|b; plain text converts both to a string and
                    // to a list of one, so it appears twice.
                    values << description.attribute(i).name + u'=' +
                                  (value.metaType() == QMetaType::fromType<QByteArray>()
                                       ? QString::fromLatin1(value.toByteArray().toBase64())
                                       : value.toString() + value.toStringList().join(u'|'));
                }
                // The records each relationship links to, by their id.
                for (int i = 0; i < int(description.relationships().size()); ++i) {
                    QStringList linked;
                    if (!description.relationship(i).toMany) {
                        if (auto one = row->toOne(i))
                            linked << one->value(u"id"_qs).toString();
                    } else {
                        for (const auto& other : row->toMany(i))
                            linked << other->value(u"id"_qs).toString();
                    }
                    // Sorted, as are the rows below, so that two snapshots of the same content are
                    // equal in whatever order the store returns it.
                    linked.sort();
                    values << description.relationship(i).name + u"->"_qs + linked.join(u',');
                }
                entityLines << entity + u' ' + values.join(u';');
            }
            entityLines.sort();
            lines << entityLines;
        }
    });
    return lines.join(u'\n');
}

Book libraryBook(const QString& id, const std::optional<QString>& title) {
    // The id is wrapped explicitly to pick the constructor that takes an optional id. The title
    // may be empty, for a book without one.
    Book book(std::optional<QString>(id), nullptr);
    book.title = title;
    book.state = BookState::library;
    return book;
}

QJsonObject json(const char* text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    // Text that does not parse fails the test and gives an empty object. Valid JSON of another
    // kind, such as an array, gives an empty object with no failure.
    return document.object();
}

std::optional<QJsonObject> ProgramRun::answer() const {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(standardOutput, &error);
    // The whole output has to be one JSON object: a stray line printed before or after it makes
    // this give nothing.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

ProgramRun runProgram(const QStringList& arguments, const QByteArray& input) {
    testsupport::StartedProgram process;
    process.start(QStringLiteral(INTENTS_PROGRAM), arguments);
    ProgramRun run;
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "shelvara-intents did not start";
        return run;
    }
    process.write(input);
    // Closed only after the input is handed over, so that a program reading to the end of its
    // input gets all of it and then stops waiting.
    process.closeWriteChannel();
    if (!process.waitForFinished()) {
        ADD_FAILURE() << "shelvara-intents did not end";
        return run;
    }
    // A crashed program has no valid exit code, so -1 stands for it and cannot be taken for a
    // success.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}

ProgramRun runRequest(const QByteArray& request) {
    return runProgram({QString::fromUtf8(request)});
}

} // namespace intentstest

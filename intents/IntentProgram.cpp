#include "intents/IntentProgram.h"

#include "intents/IntentHandler.h"
#include "intents/IntentRequest.h"
#include "intents/IntentRequestRunner.h"
#include "kit/model/BookGetAllIntent.h"
#include "kit/model/BookSelectionIntent.h"
#include "kit/model/IntentResponseCode.h"
#include "kit/persistence/DarwinNotificationCenter.h"
#include "kit/persistence/DataPersistorService.h"
#include "kit/persistence/NotificationCenterName.h"
#include "kit/persistence/SessionBus.h"
#include "kit/persistence/WidgetCenter.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreWriteGate.h"

#include <QFile>
#include <QJsonDocument>
#include <atomic>
#include <cstdio>
#include <future>

namespace shelvara {

namespace {

void write(FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void answer(const QJsonObject& object) {
    write(stdout, QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

// One line on standard error, whatever the message holds: control characters become spaces and a long
// message (one that quotes a huge request, say) is cut.
void complain(const QString& message) {
    QString line = message.left(300);
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    if (message.size() > line.size())
        line += u"…"_qs;
    write(stderr, (u"shelvara-intents: "_qs + line + u'\n').toUtf8());
}

// A request that cannot be read: the error as the answer and on standard error.
int refuse(const QString& message) {
    answer(QJsonObject{{u"error"_qs, message}});
    complain(message);
    return 2;
}

// The request text: the one argument, or standard input (read no further than one byte past the limit).
std::optional<QByteArray> requestText(const QStringList& arguments) {
    if (arguments.size() == 2)
        return arguments[1].toUtf8();
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray text;
    while (text.size() <= IntentRequest::maximumBytes) {
        const QByteArray chunk = input.read(IntentRequest::maximumBytes + 1 - text.size());
        if (chunk.isEmpty())
            break;
        text += chunk;
    }
    return text;
}

// Whether carrying the request out only reads the library: every step but handle, and handling the intents
// that only answer with books.
bool onlyReads(const IntentRequest& request) {
    return request.step != IntentStep::handle ||
           dynamic_cast<const BookGetAllIntent*>(request.intent.get()) ||
           dynamic_cast<const BookSelectionIntent*>(request.intent.get());
}

// The library found damaged: the answer names the file, and the program ends with status 1.
int damaged(const platform::StoreDamage::Report& damage) {
    const QString message = platform::StoreDamage::message(damage);
    answer(QJsonObject{{u"error"_qs, message}});
    complain(message);
    return 1;
}

// A request that failed because another program kept the write lock longer than the wait is told as
// such, with the file, and the program ends with status 1: the bare failure code would read as a refusal.
int busy() {
    const QString message = u"%1 (%2/library.sqlite)"_qs.arg(
        platform::SqliteConnection::busyMessage(), platform::Paths::groupContainer().value_or(QString()));
    answer(QJsonObject{{u"error"_qs, message}});
    complain(message);
    return 1;
}

} // namespace

QString IntentProgram::helpText() {
    return QStringLiteral(
        R"(Usage: shelvara-intents [REQUEST]
       shelvara-intents --help

Answers one request against the Shelvara library that the application and the widgets use. The request is
one JSON object, given as the only argument or on standard input; the answer is one JSON object on
standard output. A running application and the widgets follow every change at once.

Request
  {"intent": CLASS, "step": STEP, "parameter": NAME, "parameters": {NAME: VALUE, ...}}
  CLASS  BookModifyDetailsIntent, BookUpdateProgressIntent, BookAddQuoteIntent, BookGetAllIntent or
         BookSelectionIntent
  STEP   handle   carry the request out; answers {"code": CODE, ...the response's properties}
         confirm  answers {"code": 1} (ready)
         resolve  check the parameter named by "parameter"; answers {"result": RESULT, "value": ...,
                  "reason": REASON}, or {"results": [...]} for a list parameter
         options  the choices for the parameter named by "parameter"; answers {"items": [...]}, or
                  {"error": TEXT} when they cannot be read
  "parameters" may be left out; a parameter left out is not set.

Parameters
  BookModifyDetailsIntent   book, title, bookDescription, googleId, goodreadsId, state, isbn10, isbn13,
                            authors, categories, publisher, releaseDate, startReadingDate, endReadingDate,
                            image, rating (0 to 5), pages, readStatus, personalComment, tags, series, quotes
                            (options: book, authors, categories, tags, series)
  BookUpdateProgressIntent  book, page (options: book)
  BookAddQuoteIntent        book, quote (options: book)
  BookGetAllIntent          none
  BookSelectionIntent       book (options: book)

Values
  text "Dune"; whole number 412; number 4.5; list [...]
  date        {"year": 2020, "month": 3, "day": 5}
  file        a path: "image": "/home/me/cover.jpg"
  state       0 not set, 1 library, 2 wishlist
  readStatus  0 not set, 1 to read, 2 reading, 3 read
  object      {"identifier": ID, "displayString": TEXT, PROPERTY: VALUE, ...}
    book      title, bookDescription, id, state, googleId, goodreadsId, isbn10, isbn13, authors,
              publisher, releaseDate, startReadingDate, endReadingDate, rating, pages, readStatus,
              personalComment, quotes, categories, tags, series
    author    name, surname, id;  category, series: id, name;  tag: id, name, color
  A book is found by the "identifier" of the book object (modify details, selection) or by its "id"
  property (update progress, add quote); either may be the book's id, ISBN-10, ISBN-13, Google Books id or
  Goodreads id. Authors, categories, tags and series are matched to stored ones by identifier, then name.

Codes  4 success, 5 failure (also 0 unspecified, 1 ready, 2 continue in app, 3 in progress,
       6 failure requiring the application)
Reasons (resolve)  1 negative number, 2 greater than the maximum, 3 less than the minimum, 4 no page count

Examples
  Change details:
    shelvara-intents '{"intent": "BookModifyDetailsIntent", "step": "handle", "parameters": {"book":
      {"identifier": "9780441013593"}, "rating": 4.5, "readStatus": 2, "tags": [{"name": "favourites"}]}}'
    answers {"code": 4, "book": {...the saved book}}
  Record the page reached:
    shelvara-intents '{"intent": "BookUpdateProgressIntent", "step": "handle", "parameters": {"book":
      {"id": "9780441013593"}, "page": 120}}'
    answers {"code": 4}
  Check the page first:
    shelvara-intents '{"intent": "BookUpdateProgressIntent", "step": "resolve", "parameter": "page",
      "parameters": {"book": {"id": "9780441013593", "pages": 412}, "page": 500}}'
    answers {"result": "unsupported", "reason": 2}
  Add a quote:
    shelvara-intents '{"intent": "BookAddQuoteIntent", "step": "handle", "parameters": {"book":
      {"id": "9780441013593"}, "quote": "Fear is the mind-killer."}}'
    answers {"code": 4}
  Every book:
    shelvara-intents '{"intent": "BookGetAllIntent", "step": "handle"}'
    answers {"code": 4, "books": [...]}
  Pick a book:
    shelvara-intents '{"intent": "BookSelectionIntent", "step": "options", "parameter": "book"}'
    answers {"items": [{"identifier": ID, "displayString": TITLE}, ...]}
    shelvara-intents '{"intent": "BookSelectionIntent", "step": "handle", "parameters": {"book":
      {"identifier": ID}}}'
    answers {"code": 4, "book": {...}}

Exit status
  0  the request was answered (whether it succeeded is the answer's code)
  2  the request cannot be read (bad JSON, unknown intent, step or parameter, a value of the wrong kind,
     more than 1 MiB); the answer is {"error": TEXT}, and the same line goes to standard error
  1  the library cannot be opened, is found damaged, or another program kept writing to it for longer
     than the wait: {"error": TEXT} names the file and the reason (a damage found only after a change
     was made, by the planner's statistics that follow it, is said on standard error beside the answer)

Environment
  SHELVARA_GROUP_CONTAINER  the library's folder (default $XDG_DATA_HOME/shelvara/
                            group.com.quandrel.shelvara.coredata)
  SHELVARA_CONFIG_DIR       the preferences folder (default $XDG_CONFIG_HOME/shelvara)
  SHELVARA_STORE_WAIT_MS    how long to wait for another program's write to the library (default 20000))");
}

int IntentProgram::run(QCoreApplication& application) {
    const QStringList arguments = application.arguments();
    if (arguments.size() == 2 && (arguments[1] == u"--help" || arguments[1] == u"-h")) {
        write(stdout, helpText().toUtf8() + '\n');
        return 0;
    }
    if (arguments.size() > 2)
        return refuse(u"expected one request, got "_qs + QString::number(arguments.size() - 1) +
                      u" arguments (see --help)"_qs);
    const std::optional<QByteArray> text = requestText(arguments);
    if (!text)
        return refuse(u"cannot read the request from standard input"_qs);
    auto request = IntentRequest::parse(*text);
    if (!request)
        return refuse(request.error().message());
    if (auto checked = IntentRequestRunner::check(*request); !checked)
        return refuse(checked.error().message());
    // A library that cannot be opened (a damaged file, another program's, one of a newer version, a
    // folder that cannot be written) is told and ends the program; the file stays as it is.
    // A request that only reads opens the library read-only: it never waits for a writer and leaves the file
    // as it is.
    platform::SqliteConnection::applyBusyTimeoutSetting();
    auto store =
        std::make_shared<DataPersistorService>(onlyReads(*request) ? DataPersistorService::Access::readOnly
                                                                   : DataPersistorService::Access::readWrite);
    if (auto opened = store->openStore(); !opened) {
        answer(QJsonObject{{u"error"_qs, opened.error().message()}});
        complain(opened.error().message());
        return 1;
    }
    // A change may go where the file is damaged without any statement having met it yet: a page that the
    // free-page list hands out again while a table still holds it, say. A request that writes has the whole
    // file checked first, unless it passed the check within a day, as an import does; a damaged file is told
    // and nothing is written.
    if (!onlyReads(*request)) {
        std::promise<platform::VoidResult> checking;
        store->checkStoreIfDue(platform::UserDefaults::standard(),
                               [&checking](platform::VoidResult checked) { checking.set_value(checked); });
        if (const platform::VoidResult checked = checking.get_future().get(); !checked) {
            answer(QJsonObject{{u"error"_qs, checked.error().message()}});
            complain(checked.error().message());
            return 1;
        }
    }

    // The book repository that sees a store change asks the widgets to reload right after posting this.
    std::atomic<bool> wrote{false};
    bool reloadAsked = false;
    auto reloads =
        addObserver(platform::NotificationCenter::defaultCenter(), NotificationCenterName::booksDidUpdate,
                    [&](const platform::Notification&) { reloadAsked = true; });
    std::optional<QJsonObject> result;
    int status = 0;
    const int busyBefore = platform::SqliteConnection::busyFailureCount();
    {
        IntentHandler entry(
            UserCalendar(),
            [&wrote] {
                wrote = true;
                IntentSaveAnnouncement::post();
            },
            store);
        std::shared_ptr<INIntentHandling> handler = entry.handler(*request->intent);
        if (!handler)
            return refuse(u"unknown intent \""_qs + request->intent->intentClassName() + u'"');
        IntentRequestRunner::run(*handler, *request, [&result, &application](QJsonObject object) {
            // The handlers answer on the store's queue or the main queue: the main loop takes it from here.
            QMetaObject::invokeMethod(&application, [&result, &application, object = std::move(object)] {
                result = object;
                application.quit();
            });
        });
        if (!result)
            application.exec();
        // The planner's statistics follow a request that succeeded (and wrote, or they stay as they are), so
        // that a request that meets a damaged library has written nothing when it says so.
        const std::optional<platform::StoreDamage::Report> damage = platform::StoreDamage::first();
        if (wrote && !damage && result->value(u"code"_qs).toInt() == int(IntentResponseCode::success)) {
            store->refreshPlannerStatistics();
            // The change is committed and answered as done; a damage that only the statistics met is told
            // beside it, and nothing more is written.
            if (const auto found = platform::StoreDamage::first())
                complain(platform::StoreDamage::message(*found));
        }
        // Whatever the handler made of it, a damaged library is told as such. The program still ends as
        // below: work the request started on other threads (joining the session bus) has to end first.
        if (damage) {
            status = damaged(*damage);
        } else if (const auto lost = platform::StoreWriteGate::firstLost()) {
            // The library's file was moved or replaced meanwhile: what was saved went with it.
            const QString message = platform::StoreWriteGate::message(*lost);
            answer(QJsonObject{{u"error"_qs, message}});
            complain(message);
            status = 1;
        } else if (result->value(u"code"_qs).toInt() == int(IntentResponseCode::failure) &&
                   platform::SqliteConnection::busyFailureCount() > busyBefore) {
            status = busy();
        } else {
            answer(*result);
            // After a write the widgets reload. The book repository asks for that when the store's change
            // notice reaches it, which a short-lived program rarely waits for (and a write that changed no
            // value never sends); so the program asks itself unless the repository has already done so.
            QCoreApplication::processEvents();
            if (wrote && !reloadAsked)
                WidgetCenter::shared().reloadAllTimelines();
        }
    }
    // The program ends once nothing is joining the session bus on another thread any more, and what was sent
    // to the bus has reached it.
    DarwinNotificationCenter::shared().waitForQueue();
    SessionBus::shared().flush();
    // What the request saved has a name (a copy of a library whose file was lost), and the damage it met is
    // recorded beside the library, before the program ends: either may still be written on another thread.
    if (!platform::StoreWriteGate::waitForTakeUps(std::chrono::seconds(120)))
        complain(u"what was saved could not be put into a file that has a name in time"_qs);
    if (!platform::StoreDamage::waitForRecords(std::chrono::seconds(10)))
        complain(u"the record of the damage found could not be written beside the library in time"_qs);
    return status;
}

} // namespace shelvara

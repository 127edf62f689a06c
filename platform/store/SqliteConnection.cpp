#include "platform/store/SqliteConnection.h"

#include "platform/store/MappedFileGuard.h"
#include "platform/store/SqliteFileWatch.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreWork.h"
#include "platform/store/StoreWriteGate.h"
#include "platform/store/TextFolding.h"

#include <QPair>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// The part of the file read through a mapping rather than copied into the cache.
constexpr qint64 mappedBytes = 512 * 1024 * 1024;

std::atomic<int> busyTimeout{20000};
std::atomic<int> busyFailures{0};
std::atomic<bool (*)()> waitsGiveUp{nullptr};

bool waitsGivenUp() {
    const auto giveUp = waitsGiveUp.load();
    return giveUp && giveUp();
}

// The functions and collations the store's SQL uses, on a new connection.
void addStoreFunctions(sqlite3* db);

QString textOf(sqlite3_value* value) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return QString::fromUtf8(bytes, sqlite3_value_bytes(value));
}

void setText(sqlite3_context* context, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// sv_fold(text, options): the text folded as a case- or diacritic-insensitive comparison sees it.
void foldFunction(sqlite3_context* context, int, sqlite3_value** args) {
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    setText(context, TextFolding::fold(textOf(args[0]), unsigned(sqlite3_value_int(args[1]))));
}

// sv_match(text, needle, operation, options): 1 when the folded text equals (0), contains (1), begins
// with (2) or ends with (3) the needle, which the caller has folded already; 0 otherwise, NULL text too.
void matchFunction(sqlite3_context* context, int, sqlite3_value** args) {
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    const QString text = TextFolding::fold(textOf(args[0]), unsigned(sqlite3_value_int(args[3])));
    const QString needle = textOf(args[1]);
    bool result = false;
    switch (sqlite3_value_int(args[2])) {
    case 0:
        result = text == needle;
        break;
    case 1:
        result = !needle.isEmpty() && text.contains(needle);
        break;
    case 2:
        result = !needle.isEmpty() && text.startsWith(needle);
        break;
    case 3:
        result = !needle.isEmpty() && text.endsWith(needle);
        break;
    default:
        break;
    }
    sqlite3_result_int(context, result ? 1 : 0);
}

int nocaseCollation(void*, int lengthA, const void* a, int lengthB, const void* b) {
    // Sorting a whole library compares texts millions of times: their ASCII beginnings are folded and
    // compared in place, and only the rest of texts that differ after it is folded whole. Folding works
    // character by character, so an equal folded beginning leaves the order to the rest.
    const auto* left = static_cast<const unsigned char*>(a);
    const auto* right = static_cast<const unsigned char*>(b);
    const int common = std::min(lengthA, lengthB);
    int at = 0;
    for (; at < common && left[at] < 0x80 && right[at] < 0x80; ++at) {
        const int l = left[at] >= 'A' && left[at] <= 'Z' ? left[at] + ('a' - 'A') : left[at];
        const int r = right[at] >= 'A' && right[at] <= 'Z' ? right[at] + ('a' - 'A') : right[at];
        if (l != r)
            return l < r ? -1 : 1;
    }
    // One text is the other's beginning: the shorter one comes first, whatever the longer one goes on with.
    if (at == common)
        return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
    const QString leftRest =
        QString::fromUtf8(reinterpret_cast<const char*>(left + at), lengthA - at).toCaseFolded();
    const QString rightRest =
        QString::fromUtf8(reinterpret_cast<const char*>(right + at), lengthB - at).toCaseFolded();
    return leftRest.compare(rightRest);
}

int standardCollation(void*, int lengthA, const void* a, int lengthB, const void* b) {
    const QString left = QString::fromUtf8(static_cast<const char*>(a), lengthA);
    const QString right = QString::fromUtf8(static_cast<const char*>(b), lengthB);
    return TextFolding::compareStandard(left, right);
}

void addStoreFunctions(sqlite3* db) {
    sqlite3_create_function_v2(db, "sv_fold", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "sv_match", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, matchFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_create_collation_v2(db, "SV_NOCASE", SQLITE_UTF8, nullptr, nocaseCollation, nullptr);
    sqlite3_create_collation_v2(db, "SV_STANDARD", SQLITE_UTF8, nullptr, standardCollation, nullptr);
}

} // namespace

// --- SqliteStatement

SqliteStatement::SqliteStatement(SqliteConnection* connection, sqlite3_stmt* statement, bool* inUse)
    : m_connection(connection), m_statement(statement), m_inUse(inUse) {}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_connection(other.m_connection), m_statement(other.m_statement), m_inUse(other.m_inUse) {
    other.m_statement = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        release();
        m_connection = other.m_connection;
        m_statement = other.m_statement;
        m_inUse = other.m_inUse;
        other.m_statement = nullptr;
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    release();
}

void SqliteStatement::release() {
    if (!m_statement)
        return;
    if (m_connection)
        m_connection->m_statementSteps += sqlite3_stmt_status(m_statement, SQLITE_STMTSTATUS_VM_STEP, 1);
    if (m_inUse) {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        *m_inUse = false;
    } else {
        sqlite3_finalize(m_statement);
    }
    m_statement = nullptr;
}

void SqliteStatement::bindNull(int index) {
    sqlite3_bind_null(m_statement, index);
}

void SqliteStatement::bind(int index, qint64 value) {
    sqlite3_bind_int64(m_statement, index, value);
}

void SqliteStatement::bind(int index, double value) {
    sqlite3_bind_double(m_statement, index, value);
}

void SqliteStatement::bind(int index, const QString& value) {
    // A null QString is still a present (empty) text; only std::monostate binds NULL.
    // ASCII text (identifiers, most titles) is written straight into memory the statement then owns,
    // instead of into a converted copy that SQLite copies once more.
    const char16_t* text = reinterpret_cast<const char16_t*>(value.constData());
    const qsizetype size = value.size();
    if (std::all_of(text, text + size, [](char16_t c) { return c < 0x80; })) {
        char* ascii = static_cast<char*>(sqlite3_malloc64(sqlite3_uint64(size) + 1));
        if (ascii) {
            for (qsizetype i = 0; i < size; ++i)
                ascii[i] = char(text[i]);
            ascii[size] = '\0';
            sqlite3_bind_text64(m_statement, index, ascii, sqlite3_uint64(size), sqlite3_free, SQLITE_UTF8);
            return;
        }
    }
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(m_statement, index, utf8.isNull() ? "" : utf8.constData(), int(utf8.size()),
                      SQLITE_TRANSIENT);
}

void SqliteStatement::bind(int index, const QByteArray& value) {
    if (value.isNull()) {
        // An empty but present blob is stored as a zero-length blob, not as NULL.
        sqlite3_bind_zeroblob(m_statement, index, 0);
        return;
    }
    sqlite3_bind_blob(m_statement, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bind(int index, const SqlValue& value) {
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                bindNull(index);
            else
                bind(index, v);
        },
        value);
}

void SqliteStatement::bindAll(const std::vector<SqlValue>& values, int first) {
    for (size_t i = 0; i < values.size(); ++i)
        bind(first + int(i), values[i]);
}

Result<bool> SqliteStatement::step() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    Error error = m_connection->lastError();
    sqlite3_reset(m_statement);
    return fail(error);
}

VoidResult SqliteStatement::run() {
    for (;;) {
        auto stepped = step();
        if (!stepped)
            return fail(stepped.error());
        if (!*stepped)
            return {};
    }
}

void SqliteStatement::reset() {
    if (m_connection)
        m_connection->m_statementSteps += sqlite3_stmt_status(m_statement, SQLITE_STMTSTATUS_VM_STEP, 1);
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 SqliteStatement::int64(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

double SqliteStatement::real(int column) const {
    return sqlite3_column_double(m_statement, column);
}

QString SqliteStatement::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (!bytes)
        return {};
    const int size = sqlite3_column_bytes(m_statement, column);
    if (size == 0)
        return QString(u""_qs); // present and empty
    return QString::fromUtf8(bytes, size);
}

QByteArrayView SqliteStatement::textView(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (!bytes)
        return {};
    return QByteArrayView(bytes, sqlite3_column_bytes(m_statement, column));
}

QByteArray SqliteStatement::blob(int column) const {
    const void* bytes = sqlite3_column_blob(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    if (!bytes)
        return QByteArray(""); // a zero-length blob: present and empty
    return QByteArray(static_cast<const char*>(bytes), size);
}

// --- SqliteConnection

namespace {

// The files that connections of this process have open, and how many each.
struct OpenFiles {
    std::mutex mutex;
    QHash<QPair<quint64, quint64>, int> count;
};

OpenFiles& openFiles() {
    static OpenFiles* files = new OpenFiles(); // lives for the process
    return *files;
}

QPair<quint64, quint64> keyOf(const FileIdentity& file) {
    return {file.device, file.inode};
}

} // namespace

bool SqliteConnection::hasOpen(const FileIdentity& file) {
    std::lock_guard lock(openFiles().mutex);
    return openFiles().count.value(keyOf(file)) > 0;
}

SqliteConnection::SqliteConnection(sqlite3* db, QString path, std::optional<FileIdentity> file)
    : m_db(db), m_path(std::move(path)), m_file(file) {
    if (m_file) {
        std::lock_guard lock(openFiles().mutex);
        ++openFiles().count[keyOf(*m_file)];
    }
    // Writers of other connections and processes are waited for rather than failed.
    setLockWait(busyTimeout.load());
    // A long statement (a fetch of the whole library, the planner's statistics) ends once the program is
    // asked to end, as a wait does: what it read is not needed any more, what it wrote is rolled back.
    sqlite3_progress_handler(m_db, progressSteps, &SqliteConnection::stopWhenGivenUp, this);
}

int SqliteConnection::stopWhenGivenUp(void* data) {
    const auto* connection = static_cast<const SqliteConnection*>(data);
    return !connection->m_waitsThroughGiveUp && (waitsGivenUp() || connection->fileLost()) ? 1 : 0;
}

bool SqliteConnection::fileLost() const {
    // Nothing more is read from a file that was moved, replaced or removed: the reads under way stop, so that
    // the log goes into it (or a copy is kept) without waiting for them.
    return StoreWriteGate::anyLoss() && StoreWriteGate::lost(m_path).has_value();
}

int SqliteConnection::waitForLock(void* data, int attempt) {
    const auto* connection = static_cast<const SqliteConnection*>(data);
    // SQLite's own steps of waiting: short at first, a tenth of a second from the twelfth on.
    constexpr int delays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int totals[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
    constexpr int steps = int(std::size(delays));
    int delay = delays[std::min(attempt, steps - 1)];
    const qint64 waited = attempt < steps
                              ? totals[attempt]
                              : totals[steps - 1] + qint64(attempt - steps + 1) * delays[steps - 1];
    if (waited + delay > connection->m_lockWait) {
        delay = int(connection->m_lockWait - waited);
        if (delay <= 0)
            return 0;
    }
    if (!connection->m_waitsThroughGiveUp && (waitsGivenUp() || connection->fileLost()))
        return 0;
    StoreWork::began();
    sqlite3_sleep(delay);
    StoreWork::ended();
    return 1;
}

void SqliteConnection::setLockWait(int milliseconds) {
    m_lockWait = std::max(milliseconds, 0);
    sqlite3_busy_handler(m_db, &SqliteConnection::waitForLock, this);
}

void SqliteConnection::giveUpWaitsWhen(bool (*giveUp)()) {
    waitsGiveUp.store(giveUp);
}

SqliteConnection::~SqliteConnection() {
    // The last connection to close folds the journal into the file and removes the log by its name: not
    // into a damaged one, whichever program found the damage, nor beside one that its path no longer names
    // (its log went into it, or a copy was kept, when that was found; the log at the name may be another
    // file's by now).
    // A file changed by something other than a checkpoint is not written into either.
    int moved = 0;
    if (isReadOnly()
            ? StoreDamage::isDamaged(m_path)
            : !StoreWriteGate::mayCopyLogIntoFile(m_path) ||
                  (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved))
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    for (CachedStatement* cached : std::as_const(m_cache)) {
        sqlite3_finalize(cached->statement);
        delete cached;
    }
    m_cache.clear();
    sqlite3_close_v2(m_db);
    if (m_file) {
        std::lock_guard lock(openFiles().mutex);
        if (--openFiles().count[keyOf(*m_file)] <= 0)
            openFiles().count.remove(keyOf(*m_file));
    }
}

namespace {

// Before the library is first used in the process: memory statistics, which nothing here reads, would
// take a process-wide lock on every allocation of every connection. Refused harmlessly when the library
// is in use already.
void configureLibrary() {
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)configured;
    SqliteFileWatch::install();
    MappedFileGuard::install();
}

// SQLite's own bound of an automatic checkpoint: once a commit leaves this many frames in the log.
constexpr int checkpointFrames = 1000;

// After each commit of a connection that writes (in place of SQLite's automatic checkpoint, which it
// replaces): the log is copied into the file once it has grown long, as SQLite would, but only into the
// store's own file, unchanged by anything but checkpoints (StoreWriteGate::mayCopyLogIntoFile).
int checkpointAfterCommit(void* path, sqlite3* db, const char* name, int frames) {
    const QString& store = *static_cast<const QString*>(path);
    if (frames < checkpointFrames)
        return SQLITE_OK;
    const StoreWriteGate::CheckpointScope scope(store);
    if (StoreWriteGate::mayCopyLogIntoFile(store) &&
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK)
        StoreWriteGate::checkpointed(store, db);
    return SQLITE_OK;
}

// Opens the file, and makes sure that the file SQLite opened (as its descriptor shows it, whatever the path
// names by now) is the store's own when the store is open in this process: nothing has been read from it yet,
// and a connection on another file is closed unused.
struct Opened {
    sqlite3* db = nullptr;
    std::optional<FileIdentity> file;
};

Result<Opened> openChecked(const QString& path, int flags) {
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    SqliteFileWatch::Capture capture;
    const int rc = sqlite3_open_v2(file.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        // The store's file gone from its path is told as its loss, not as a file that cannot be opened.
        if (StoreWriteGate::adopted(path))
            if (const auto lost = StoreWriteGate::verify(path))
                return fail(Error(StoreError::lost, StoreWriteGate::message(*lost)));
        return fail(Error(StoreError::openFailed, QStringLiteral("%1 (%2)").arg(message, path)));
    }
    std::optional<FileIdentity> opened;
    if (capture.opened())
        opened = capture.opened()->identity;
    else
        opened = FileIdentity::at(path); // no descriptor was seen: the watch is not in place
    if (opened)
        if (auto refused = StoreWriteGate::connectionRefusal(path, *opened)) {
            sqlite3_close_v2(db);
            return fail(*refused);
        }
    return Opened{db, opened};
}

} // namespace

Result<std::unique_ptr<SqliteConnection>> SqliteConnection::open(const QString& path, Creation creation) {
    configureLibrary();
    auto opened = openChecked(path, SQLITE_OPEN_READWRITE |
                                        (creation == Creation::createWhenMissing ? SQLITE_OPEN_CREATE : 0));
    if (!opened)
        return fail(opened.error());
    sqlite3* db = opened->db;
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(db, path, opened->file));
    // SQLite falls back to reading a file it may not write; a store must be written.
    if (sqlite3_db_readonly(db, "main") == 1)
        return fail(
            Error(StoreError::openFailed, QStringLiteral("the file cannot be written (%1)").arg(path)));
    sqlite3_extended_result_codes(db, 1);
    addStoreFunctions(db);
    sqlite3_wal_hook(db, &checkpointAfterCommit, &connection->m_path);
    // Switching a new file to WAL needs it to itself for a moment and does not wait for other programs
    // opening it at the same time: retry briefly.
    VoidResult configured;
    for (int attempt = 0; attempt < 200; ++attempt) {
        configured = connection->exec("PRAGMA journal_mode=WAL;");
        const int code = sqlite3_extended_errcode(db) & 0xff;
        if (configured || (code != SQLITE_BUSY && code != SQLITE_LOCKED) || waitsGivenUp())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Pages are checked as they are read by writes only (checkPages).
    if (configured)
        configured =
            connection->exec("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF; PRAGMA temp_store=MEMORY; "
                             "PRAGMA cache_size=-32000; PRAGMA mmap_size=" +
                             QByteArray::number(mappedBytes));
    if (!configured) {
        // A damaged file or a busy one is told as such; anything else means the file cannot be opened.
        if (configured.error().is(StoreError::damaged) || configured.error().is(StoreError::busy) ||
            configured.error().is(StoreError::lost))
            return fail(configured.error());
        return fail(Error(StoreError::openFailed, configured.error().message()));
    }
    return connection;
}

Result<std::unique_ptr<SqliteConnection>> SqliteConnection::openReadOnly(const QString& path) {
    configureLibrary();
    auto opened = openChecked(path, SQLITE_OPEN_READONLY);
    if (!opened)
        return fail(opened.error());
    sqlite3* db = opened->db;
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(db, path, opened->file));
    sqlite3_extended_result_codes(db, 1);
    addStoreFunctions(db);
    // Settings of this connection only: nothing of them reaches the file. It never writes, so its pages are
    // not checked as they are read (checkPages).
    connection->exec("PRAGMA temp_store=MEMORY; PRAGMA cache_size=-32000; PRAGMA mmap_size=" +
                     QByteArray::number(mappedBytes));
    return connection;
}

void SqliteConnection::setBusyTimeout(int milliseconds) {
    busyTimeout = milliseconds;
}

void SqliteConnection::applyBusyTimeoutSetting() {
    bool valid = false;
    const int milliseconds = qEnvironmentVariableIntValue("SHELVARA_STORE_WAIT_MS", &valid);
    if (valid && milliseconds >= 0)
        setBusyTimeout(milliseconds);
}

int SqliteConnection::busyFailureCount() {
    return busyFailures.load();
}

QString SqliteConnection::busyMessage() {
    return QStringLiteral("another program is writing to the library; try again");
}

bool SqliteConnection::waitsAreGivenUp() {
    return waitsGivenUp();
}

QString SqliteConnection::givenUpMessage() {
    return QStringLiteral("the program was ending and did not wait for another program's write");
}

Error SqliteConnection::readGivenUp() {
    return Error(StoreError::sqlite,
                 QStringLiteral("the program was ending and stopped reading the library"));
}

Result<SqliteStatement> SqliteConnection::prepare(const QByteArray& sql) {
    CachedStatement* found = m_cache.value(sql, nullptr);
    if (found && !found->inUse) {
        found->inUse = true;
        return SqliteStatement(this, found->statement, &found->inUse);
    }
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        return fail(lastError(QString::fromUtf8(sql)));
    }
    if (!found) {
        auto* cached = new CachedStatement{statement, true};
        m_cache.insert(sql, cached);
        return SqliteStatement(this, statement, &cached->inUse);
    }
    // The cached one is busy (a nested use of the same SQL): this copy is finalized after use.
    return SqliteStatement(this, statement, nullptr);
}

VoidResult SqliteConnection::exec(const QByteArray& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(message);
        return fail(errorFor(sqlite3_extended_errcode(m_db), text));
    }
    return {};
}

Result<QSet<QString>> SqliteConnection::columnNames(const QByteArray& table) {
    auto info = prepare("PRAGMA table_info(" + table + ")");
    if (!info)
        return fail(info.error());
    QSet<QString> names;
    for (;;) {
        auto row = info->step();
        if (!row)
            return fail(row.error());
        if (!*row)
            return names;
        names.insert(info->text(1));
    }
}

void SqliteConnection::checkPages(bool on) {
    if (on == m_checkPages)
        return;
    if (!exec(on ? "PRAGMA cell_size_check=ON" : "PRAGMA cell_size_check=OFF"))
        return;
    m_checkPages = on;
    // The pages kept in the cache (those of the log, and past the mapped part of the file) were read without
    // the check.
    if (on)
        sqlite3_db_release_memory(m_db);
}

void SqliteConnection::releaseMemory() {
    if (inTransaction())
        return;
    sqlite3_db_release_memory(m_db);
    // A new size unmaps the file; the mapping of the usual size is made again when it is next read.
    if (exec("PRAGMA mmap_size=0"))
        exec("PRAGMA mmap_size=" + QByteArray::number(mappedBytes));
}

qint64 SqliteConnection::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(m_db);
}

qint64 SqliteConnection::totalChanges() const {
    return sqlite3_total_changes64(m_db);
}

int SqliteConnection::changes() const {
    return sqlite3_changes(m_db);
}

bool SqliteConnection::inTransaction() const {
    return sqlite3_get_autocommit(m_db) == 0;
}

bool SqliteConnection::isReadOnly() const {
    return sqlite3_db_readonly(m_db, "main") == 1;
}

Error SqliteConnection::lastError(const QString& context) const {
    QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    if (!context.isEmpty())
        message += QStringLiteral(" [") + context + QLatin1Char(']');
    return errorFor(sqlite3_extended_errcode(m_db), message);
}

Error SqliteConnection::errorFor(int resultCode, const QString& message) const {
    switch (resultCode & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: {
        // What a program meets in a file that was lost to it (overwritten in place, say) is its loss.
        if (StoreWriteGate::adopted(m_path))
            if (const auto lost = StoreWriteGate::verify(m_path))
                return Error(StoreError::lost, StoreWriteGate::message(*lost));
        StoreDamage::report(m_path, message);
        return Error(StoreError::damaged, QStringLiteral("the file %1 is damaged (%2)").arg(m_path, message));
    }
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
        // A log or index that another file's stood at the name of (SqliteFileWatch refused it), or the file
        // gone from under a read: told as the file's loss when it is one.
        if (!m_waitsThroughGiveUp && StoreWriteGate::adopted(m_path))
            if (const auto lost = StoreWriteGate::verify(m_path))
                return Error(StoreError::lost, StoreWriteGate::message(*lost));
        return Error(StoreError::sqlite, message);
    case SQLITE_BUSY:
    case SQLITE_INTERRUPT:
        // Stopped, or given up waiting, because the file was found lost: that is what the caller hears.
        if (!m_waitsThroughGiveUp && fileLost())
            if (const auto lost = StoreWriteGate::lost(m_path))
                return Error(StoreError::lost, StoreWriteGate::message(*lost));
        if ((resultCode & 0xff) == SQLITE_INTERRUPT)
            break;
        ++busyFailures;
        return Error(StoreError::busy,
                     !m_waitsThroughGiveUp && waitsGivenUp() ? givenUpMessage() : busyMessage());
    default:
        return Error(StoreError::sqlite, message);
    }
    // Interrupted.
    if (!m_waitsThroughGiveUp && waitsGivenUp())
        return Error(StoreError::sqlite, QStringLiteral("the program was ending and stopped reading or "
                                                        "writing the library"));
    return Error(StoreError::sqlite, message);
}

} // namespace platform

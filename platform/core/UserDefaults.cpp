#include "platform/core/UserDefaults.h"

#include "platform/core/Clock.h"
#include "platform/core/Paths.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

QString standardName = QStringLiteral("shelvara");

// Each value is stored as {"t": kind, "v": value} so that kinds survive the round trip through JSON.
QJsonValue encode(const QVariant& value) {
    QJsonObject out;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        out[u"t"] = u"bool"_qs;
        out[u"v"] = value.toBool();
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        out[u"t"] = u"int"_qs;
        out[u"v"] = QString::number(value.toLongLong()); // text keeps all 64 bits
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        out[u"t"] = u"double"_qs;
        out[u"v"] = value.toDouble();
        break;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        out[u"t"] = u"date"_qs;
        out[u"v"] = value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
        break;
    case QMetaType::QByteArray:
        out[u"t"] = u"data"_qs;
        out[u"v"] = QString::fromLatin1(value.toByteArray().toBase64());
        break;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray items;
        for (const QVariant& item : value.toList())
            items.append(encode(item));
        out[u"t"] = u"list"_qs;
        out[u"v"] = items;
        break;
    }
    case QMetaType::QVariantMap: {
        QJsonObject items;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            items[it.key()] = encode(it.value());
        out[u"t"] = u"map"_qs;
        out[u"v"] = items;
        break;
    }
    default:
        out[u"t"] = u"string"_qs;
        out[u"v"] = value.toString();
        break;
    }
    return out;
}

std::optional<QVariant> decode(const QJsonValue& json) {
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const QString kind = object.value(u"t").toString();
    const QJsonValue v = object.value(u"v");
    if (kind == u"bool" && v.isBool())
        return QVariant(v.toBool());
    if (kind == u"int" && v.isString()) {
        bool ok = false;
        const qint64 number = v.toString().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
    }
    if (kind == u"double" && v.isDouble())
        return QVariant(v.toDouble());
    if (kind == u"string" && v.isString())
        return QVariant(v.toString());
    if (kind == u"date" && v.isString()) {
        const QDateTime date = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        return date.isValid() ? std::optional<QVariant>(QVariant(date)) : std::nullopt;
    }
    if (kind == u"data" && v.isString()) {
        auto bytes =
            QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return bytes ? std::optional<QVariant>(QVariant(*bytes)) : std::nullopt;
    }
    if (kind == u"list" && v.isArray()) {
        QVariantList items;
        for (const QJsonValue& item : v.toArray()) {
            auto decoded = decode(item);
            if (!decoded)
                return std::nullopt;
            items.append(*decoded);
        }
        return QVariant(items);
    }
    if (kind == u"map" && v.isObject()) {
        QVariantMap items;
        const QJsonObject object = v.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            auto decoded = decode(it.value());
            if (!decoded)
                return std::nullopt;
            items.insert(it.key(), *decoded);
        }
        return QVariant(items);
    }
    return std::nullopt;
}

bool isIntegerKind(int id) {
    return id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::UInt ||
           id == QMetaType::ULongLong || id == QMetaType::Long || id == QMetaType::Short;
}

// A change's entry in the file says when it was made ("made", the moment of platform::Clock, to the
// millisecond), and a removal leaves an entry of its own ({"t": "removed"}, read as no value), so that a
// change that reaches the file late is ordered by when it was made.
QJsonValue madeNow(QJsonValue entry) {
    QJsonObject object = entry.toObject();
    object[u"made"] = Clock::now().toString(Qt::ISODateWithMs);
    return object;
}

QJsonValue removal() {
    return madeNow(QJsonObject{{u"t"_qs, u"removed"_qs}});
}

bool isRemoval(const QJsonValue& entry) {
    return entry.isObject() && entry.toObject().value(u"t") == u"removed"_qs;
}

std::optional<qint64> madeOf(const QJsonValue& entry) {
    const QDateTime made =
        QDateTime::fromString(entry.toObject().value(u"made").toString(), Qt::ISODateWithMs);
    return made.isValid() ? std::optional<qint64>(made.toMSecsSinceEpoch()) : std::nullopt;
}

} // namespace

struct UserDefaults::State {
    // What stood at a path, to tell whether another process replaced the file since it was read or written.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 modified = 0; // nanoseconds
        qint64 size = 0;
        bool operator==(const Identity&) const = default;
    };

    // That of the open file `descriptor` when one is given; nullopt for nothing there.
    static std::optional<Identity> identityOf(const QString& path, int descriptor = -1) {
        struct stat info {};
        if (descriptor >= 0 ? ::fstat(descriptor, &info) != 0
                            : path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
            return std::nullopt;
        return Identity{quint64(info.st_dev), quint64(info.st_ino),
                        qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                        qint64(info.st_size)};
    }

    // The folder's lock as a write takes it: at once or not at all.
    class FolderLock {
    public:
        enum class Outcome { held, busy, unavailable };

        explicit FolderLock(const QString& folder)
            : m_descriptor(
                  ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
            if (m_descriptor < 0) {
                m_outcome = Outcome::unavailable;
                return;
            }
            int result = 0;
            while ((result = ::flock(m_descriptor, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
            }
            m_outcome = result == 0            ? Outcome::held
                        : errno == EWOULDBLOCK ? Outcome::busy
                                               : Outcome::unavailable;
        }
        ~FolderLock() {
            if (m_descriptor >= 0)
                ::close(m_descriptor);
        }
        FolderLock(const FolderLock&) = delete;
        FolderLock& operator=(const FolderLock&) = delete;

        Outcome outcome() const { return m_outcome; }

    private:
        int m_descriptor;
        Outcome m_outcome = Outcome::held;
    };

    // The writes of this process, one at a time (each is short, and waits for nothing): a thread never finds
    // the folder's lock held by another thread of this process, which may take it again at once, so that
    // only another process's hold is looked at again and waited out.
    static std::mutex& writersOfThisProcess() {
        static auto* writers = new std::mutex; // never destroyed: the last writes come as the process ends
        return *writers;
    }

    // The first look again at a lock found held, and the longest time between two looks.
    static constexpr std::chrono::milliseconds firstRetry{20};
    static constexpr std::chrono::milliseconds longestRetry{500};
    // Between two looks of a write that waits on the calling thread.
    static constexpr std::chrono::milliseconds pollStep{10};

    explicit State(QString filePath) : path(std::move(filePath)) {}

    // A change of this object not written yet: its entry (a value's, or a removal's), and the key's entry in
    // the file when it was made (none when the file had none there).
    struct Change {
        QJsonValue entry;
        std::optional<QJsonValue> found;
    };

    const QString path;
    std::mutex mutex;
    bool loaded = false;
    QHash<QString, QVariant> values;
    // The values as the file holds them, kept beside `values` so that a change encodes only its own
    // value (a long list stored under another key is not encoded again at every change), with this
    // object's changes over them; and the file's own entries as it was last read or written.
    QJsonObject encoded;
    QJsonObject fileEntries;
    // The changes not yet written, and what stood at the path when the file was last read or written.
    QHash<QString, Change> unsaved;
    std::optional<Identity> seen;
    // A write waits off the caller's thread for the folder's lock; none begins once the object went.
    bool retrying = false;
    bool ended = false;
    // A write on the caller's thread waited its whole bound for the changes as they are, and its caller was
    // told so: the object's last write neither waits for them again nor says it again.
    bool toldWaitedOut = false;

    enum class Write { written, busy, failed };

    void load() {
        if (loaded)
            return;
        loaded = true;
        read();
    }

    // The file as it is now, with this object's changes that it does not hold yet over it: those that no
    // later change of another process's has replaced there.
    void read() {
        values.clear();
        encoded = QJsonObject();
        fileEntries = QJsonObject();
        seen = std::nullopt;
        if (path.isEmpty())
            return;
        QFile file(path);
        if (file.exists() && !file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "The preferences in %s cannot be read: the defaults are used\n",
                         qPrintable(path));
        } else if (file.isOpen()) {
            // What was read, as the file it was read from: one replaced since is read again before a change.
            seen = identityOf(path, file.handle());
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            if (error.error != QJsonParseError::NoError || !document.isObject()) {
                // An unreadable file gives fallbacks, never a failure; it is replaced on the next write.
                std::fprintf(
                    stderr,
                    "The preferences in %s are damaged: the defaults are used until they are saved again\n",
                    qPrintable(path));
            } else {
                const QJsonObject root = document.object();
                for (auto it = root.begin(); it != root.end(); ++it) {
                    if (auto value = decode(it.value())) {
                        values.insert(it.key(), *value);
                        // As read: it reads back as the same value, and the start encodes nothing.
                        encoded.insert(it.key(), it.value());
                        fileEntries.insert(it.key(), it.value());
                    } else if (isRemoval(it.value())) {
                        // No value, but kept: it orders the removal against changes that reach the file late.
                        encoded.insert(it.key(), it.value());
                        fileEntries.insert(it.key(), it.value());
                    }
                }
            }
        }
        // This object's changes that could not be written yet stay over what the file holds, but for one
        // that another process replaced there with a change it made later: that one stays, and is this
        // object's value.
        for (auto it = unsaved.begin(); it != unsaved.end();) {
            const auto there = fileEntries.constFind(it.key());
            const std::optional<QJsonValue> now =
                there == fileEntries.constEnd() ? std::nullopt : std::optional<QJsonValue>(*there);
            if (now != it->found && madeLater(now, it->entry)) {
                it = unsaved.erase(it);
                continue;
            }
            if (const std::optional<QVariant> value = decode(it->entry))
                values.insert(it.key(), *value);
            else
                values.remove(it.key());
            encoded.insert(it.key(), it->entry);
            ++it;
        }
    }

    // Whether the entry that another process wrote in place of what the file held when this object's change
    // was made comes from a change made after it. One that does not say when it was made (written by an
    // earlier version of the program, or by hand), and a key taken out without a removal's entry, count as
    // made later: they were written after this change was made.
    static bool madeLater(const std::optional<QJsonValue>& theirs, const QJsonValue& ours) {
        const std::optional<qint64> theirsMade = theirs ? madeOf(*theirs) : std::nullopt;
        const std::optional<qint64> oursMade = madeOf(ours);
        return !theirsMade || !oursMade || *theirsMade > *oursMade;
    }

    // The values as the file holds them now: read again only when another process replaced it since this
    // object read or wrote it (a stat when it did not).
    void current() {
        load();
        if (identityOf(path) != seen)
            read();
    }

    // A change made now: over the values as the file holds them (`current` first), it notes the key's entry
    // in the file, by which its write tells whether another process changed the key after it.
    // `value` is the one that the entry reads back as, none for a removal.
    platform::VoidResult change(const std::shared_ptr<State>& self, const QString& key,
                                const QJsonValue& entry, const std::optional<QVariant>& value) {
        const auto there = fileEntries.constFind(key);
        unsaved.insert(key,
                       Change{entry, there == fileEntries.constEnd() ? std::nullopt
                                                                     : std::optional<QJsonValue>(*there)});
        if (value)
            values.insert(key, *value);
        else
            values.remove(key);
        encoded.insert(key, entry);
        return writeChange(self);
    }

    // Writes the values over what the file holds now (read again when another process replaced it since),
    // unless another process holds the folder's lock: it is not waited for here.
    Write write(QString* why = nullptr) {
        if (path.isEmpty())
            return Write::written;
        // Values let go of (unload) while a change waited are read again first: the file keeps them.
        load();
        const QString folder = QFileInfo(path).absolutePath();
        QDir().mkpath(folder);
        // One writer of the folder's preferences at a time, each over what the file holds now: another
        // process that wrote it since this object read it (another run of the program, or another program
        // that changed one of its values) keeps its change. Held until the file is replaced; without a lock
        // to be had (a file system that has none), written all the same.
        const std::lock_guard oneAtATime(writersOfThisProcess());
        const FolderLock lock(folder);
        if (lock.outcome() == FolderLock::Outcome::busy)
            return Write::busy;
        if (identityOf(path) != seen)
            read();
        // Each of the changes replaced by a later one of another process's: nothing left to write.
        if (unsaved.isEmpty())
            return Write::written;
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QJsonDocument(encoded).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
            std::fprintf(stderr, "The preferences cannot be saved to %s\n", qPrintable(path));
            if (why)
                *why = QStringLiteral("%1 cannot be written (%2)").arg(path, file.errorString());
            return Write::failed;
        }
        unsaved.clear();
        fileEntries = encoded;
        seen = identityOf(path);
        return Write::written;
    }

    // A change made: written now if the lock is free, else once it comes free.
    platform::VoidResult writeChange(const std::shared_ptr<State>& self) {
        toldWaitedOut = false;
        QString why;
        switch (write(&why)) {
        case Write::written:
            return {};
        case Write::failed:
            return platform::fail(platform::Error::generic(why));
        case Write::busy:
            retryLater(self, firstRetry);
            return {};
        }
        return {};
    }

    // Looks again at the lock after `delay`, off the caller's thread, until the changes are written.
    void retryLater(const std::shared_ptr<State>& self, std::chrono::milliseconds delay) {
        if (retrying || ended)
            return;
        retrying = true;
        DispatchQueue::global(QualityOfService::background)
            .asyncAfter(delay, [weak = std::weak_ptr<State>(self), delay] {
                const std::shared_ptr<State> state = weak.lock();
                if (!state)
                    return;
                std::lock_guard lock(state->mutex);
                state->retrying = false;
                // A write that fails otherwise was said; its changes go into the file with the next one.
                if (!state->ended && !state->unsaved.isEmpty() && state->write() == Write::busy)
                    state->retryLater(state, std::min(2 * delay, longestRetry));
            });
    }

    QString unsavedKeys() const {
        QStringList keys = unsaved.keys();
        keys.sort();
        constexpr qsizetype named = 5;
        QString list = keys.mid(0, named).join(QStringLiteral(", "));
        if (keys.size() > named)
            list += QStringLiteral(" and %1 more").arg(keys.size() - named);
        return list;
    }
};

UserDefaults& UserDefaults::standard() {
    static UserDefaults* instance = [] {
        const auto dir = Paths::configDir();
        if (!dir)
            std::fprintf(stderr, "The settings folder cannot be created: preferences are not kept\n");
        auto* made = new UserDefaults(dir ? *dir + QLatin1Char('/') + standardName + QStringLiteral(".json")
                                          : QString());
        // Never destroyed (work on other threads may use it until the process is gone): its last write
        // comes as the program ends.
        std::atexit([] {
            const std::shared_ptr<State> state = standard().m_state;
            finish(*state);
        });
        return made;
    }();
    return *instance;
}

void UserDefaults::setStandardName(const QString& name) {
    standardName = name;
}

UserDefaults::UserDefaults(QString filePath) : m_state(std::make_shared<State>(std::move(filePath))) {}

UserDefaults::~UserDefaults() {
    finish(*m_state);
}

void UserDefaults::finish(State& state) {
    bool told = false;
    {
        std::lock_guard lock(state.mutex);
        if (state.unsaved.isEmpty()) {
            state.ended = true;
            return;
        }
        told = state.toldWaitedOut;
    }
    const platform::VoidResult written = writeUnsaved(state, told ? std::chrono::milliseconds(0) : lockBound);
    std::lock_guard lock(state.mutex);
    state.ended = true;
    if (!written && !state.unsaved.isEmpty() && !told)
        std::fprintf(stderr, "%s: the preferences %s were not saved: %s\n", qPrintable(standardName),
                     qPrintable(state.unsavedKeys()), qPrintable(written.error().message()));
}

QString UserDefaults::filePath() const {
    return m_state->path;
}

bool UserDefaults::contains(const QString& key) const {
    std::lock_guard lock(m_state->mutex);
    m_state->load();
    return m_state->values.contains(key);
}

std::optional<QVariant> UserDefaults::object(const QString& key) const {
    std::lock_guard lock(m_state->mutex);
    m_state->load();
    auto it = m_state->values.constFind(key);
    if (it == m_state->values.constEnd())
        return std::nullopt;
    return *it;
}

platform::VoidResult UserDefaults::set(const QString& key, const QVariant& value) {
    if (!value.isValid())
        return remove(key);
    State& state = *m_state;
    std::lock_guard lock(state.mutex);
    state.current();
    // Normalise through the encoder so that what is read back is what a restart reads from the file.
    const QJsonValue encoded = encode(value);
    const auto normalised = decode(encoded);
    const QVariant stored = normalised ? *normalised : value;
    // A value stored again as it is (the window's place at every close) writes nothing.
    if (const auto existing = state.values.constFind(key);
        existing != state.values.constEnd() && *existing == stored)
        return {};
    return state.change(m_state, key, madeNow(encoded), stored);
}

platform::VoidResult UserDefaults::remove(const QString& key) {
    State& state = *m_state;
    std::lock_guard lock(state.mutex);
    // Also a value that another process wrote since this object read the file.
    state.current();
    if (!state.values.contains(key))
        return {};
    return state.change(m_state, key, removal(), std::nullopt);
}

platform::VoidResult UserDefaults::writeUnsaved(std::chrono::milliseconds bound) {
    return writeUnsaved(*m_state, bound);
}

platform::VoidResult UserDefaults::writeUnsaved(State& state, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        {
            std::lock_guard lock(state.mutex);
            if (state.unsaved.isEmpty())
                return {};
            QString why;
            switch (state.write(&why)) {
            case State::Write::written:
                return {};
            case State::Write::failed:
                return platform::fail(platform::Error::generic(why));
            case State::Write::busy:
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                state.toldWaitedOut = true;
                return platform::fail(platform::Error::generic(
                    QStringLiteral("%1 cannot be written now: another program has held the lock of %2 for "
                                   "longer than %3 ms")
                        .arg(state.path, QFileInfo(state.path).absolutePath())
                        .arg(bound.count())));
            }
        }
        // Looked at again a moment later, holding nothing: reads and changes on other threads go on.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            State::pollStep, deadline - std::chrono::steady_clock::now()));
    }
}

QStringList UserDefaults::keys() const {
    std::lock_guard lock(m_state->mutex);
    m_state->load();
    return m_state->values.keys();
}

void UserDefaults::reload() {
    std::lock_guard lock(m_state->mutex);
    m_state->loaded = false;
    m_state->load();
}

void UserDefaults::refresh() const {
    std::lock_guard lock(m_state->mutex);
    if (m_state->loaded && State::identityOf(m_state->path) != m_state->seen)
        m_state->read();
}

void UserDefaults::unload() {
    std::lock_guard lock(m_state->mutex);
    m_state->loaded = false;
    m_state->values = QHash<QString, QVariant>();
    m_state->encoded = QJsonObject();
    m_state->fileEntries = QJsonObject();
}

std::optional<bool> UserDefaults::boolean(const QString& key) const {
    auto value = object(key);
    if (!value)
        return std::nullopt;
    const int id = value->metaType().id();
    if (id == QMetaType::Bool)
        return value->toBool();
    if (isIntegerKind(id) || id == QMetaType::Double)
        return value->toDouble() != 0;
    return std::nullopt;
}

std::optional<qint64> UserDefaults::integer(const QString& key) const {
    auto value = object(key);
    if (!value || !isIntegerKind(value->metaType().id()))
        return std::nullopt;
    return value->toLongLong();
}

std::optional<double> UserDefaults::number(const QString& key) const {
    auto value = object(key);
    if (!value)
        return std::nullopt;
    const int id = value->metaType().id();
    if (id == QMetaType::Double || isIntegerKind(id))
        return value->toDouble();
    return std::nullopt;
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    auto value = object(key);
    if (!value || value->metaType().id() != QMetaType::QString)
        return std::nullopt;
    return value->toString();
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const {
    auto value = object(key);
    if (!value || value->metaType().id() != QMetaType::QDateTime)
        return std::nullopt;
    return value->toDateTime();
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    auto value = object(key);
    if (!value || value->metaType().id() != QMetaType::QByteArray)
        return std::nullopt;
    return value->toByteArray();
}

} // namespace platform

#include "platform/core/UserDefaults.h"

#include "platform/core/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

} // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults* instance = [] {
        const auto dir = Paths::configDir();
        if (!dir)
            std::fprintf(stderr, "The settings folder cannot be created: preferences are not kept\n");
        return new UserDefaults(dir ? *dir + QLatin1Char('/') + standardName + QStringLiteral(".json")
                                    : QString());
    }();
    return *instance;
}

void UserDefaults::setStandardName(const QString& name) {
    standardName = name;
}

UserDefaults::UserDefaults(QString filePath) : m_path(std::move(filePath)) {}

std::optional<UserDefaults::Identity> UserDefaults::identityOf(const QString& path, int descriptor) {
    struct stat info {};
    if (descriptor >= 0 ? ::fstat(descriptor, &info) != 0
                        : path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return Identity{quint64(info.st_dev), quint64(info.st_ino),
                    qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, qint64(info.st_size)};
}

void UserDefaults::loadLocked() const {
    if (m_loaded)
        return;
    m_loaded = true;
    readLocked();
}

void UserDefaults::readLocked() const {
    m_values.clear();
    m_encoded = QJsonObject();
    m_seen = std::nullopt;
    if (m_path.isEmpty())
        return;
    QFile file(m_path);
    if (file.exists() && !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "The preferences in %s cannot be read: the defaults are used\n",
                     qPrintable(m_path));
    } else if (file.isOpen()) {
        // What was read, as the file it was read from: one replaced since is read again before a change.
        m_seen = identityOf(m_path, file.handle());
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            // An unreadable file gives fallbacks, never a failure; it is replaced on the next write.
            std::fprintf(
                stderr,
                "The preferences in %s are damaged: the defaults are used until they are saved again\n",
                qPrintable(m_path));
        } else {
            const QJsonObject root = document.object();
            for (auto it = root.begin(); it != root.end(); ++it) {
                if (auto value = decode(it.value())) {
                    m_values.insert(it.key(), *value);
                    // As read: it reads back as the same value, and the start encodes nothing.
                    m_encoded.insert(it.key(), it.value());
                }
            }
        }
    }
    // This object's changes that could not be written yet stay over what the file holds.
    for (auto it = m_unsaved.constBegin(); it != m_unsaved.constEnd(); ++it) {
        const std::optional<QVariant> value = it.value() ? decode(*it.value()) : std::nullopt;
        if (value) {
            m_values.insert(it.key(), *value);
            m_encoded.insert(it.key(), *it.value());
        } else {
            m_values.remove(it.key());
            m_encoded.remove(it.key());
        }
    }
}

platform::VoidResult UserDefaults::saveLocked() const {
    if (m_path.isEmpty())
        return {};
    const QString folder = QFileInfo(m_path).absolutePath();
    QDir().mkpath(folder);
    // One writer of the folder's preferences at a time, each over what the file holds now: another process
    // that wrote it since this object read it (another run of the program, or another program that changed
    // one of its values) keeps its change. Held until the file is replaced; without a lock to be had (a
    // file system that has none), written all the same.
    const int lock = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock >= 0)
        while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
    struct Unlock {
        int descriptor;
        ~Unlock() {
            if (descriptor >= 0)
                ::close(descriptor);
        }
    } unlock{lock};
    if (identityOf(m_path) != m_seen)
        readLocked();
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(m_encoded).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        std::fprintf(stderr, "The preferences cannot be saved to %s\n", qPrintable(m_path));
        return platform::fail(platform::Error::generic(
            QStringLiteral("%1 cannot be written (%2)").arg(m_path, file.errorString())));
    }
    m_unsaved.clear();
    m_seen = identityOf(m_path);
    return {};
}

bool UserDefaults::contains(const QString& key) const {
    std::lock_guard lock(m_mutex);
    loadLocked();
    return m_values.contains(key);
}

std::optional<QVariant> UserDefaults::object(const QString& key) const {
    std::lock_guard lock(m_mutex);
    loadLocked();
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

platform::VoidResult UserDefaults::set(const QString& key, const QVariant& value) {
    if (!value.isValid())
        return remove(key);
    std::lock_guard lock(m_mutex);
    loadLocked();
    // Normalise through the encoder so that what is read back is what a restart reads from the file.
    const QJsonValue encoded = encode(value);
    const auto normalised = decode(encoded);
    const QVariant stored = normalised ? *normalised : value;
    // A value stored again as it is (the window's place at every close) writes nothing.
    if (const auto existing = m_values.constFind(key); existing != m_values.constEnd() && *existing == stored)
        return {};
    m_values.insert(key, stored);
    m_encoded.insert(key, encoded);
    m_unsaved.insert(key, encoded);
    return saveLocked();
}

platform::VoidResult UserDefaults::remove(const QString& key) {
    std::lock_guard lock(m_mutex);
    loadLocked();
    if (!m_values.contains(key)) {
        // Written since by another process, which this object has not read.
        if (identityOf(m_path) == m_seen)
            return {};
        readLocked();
        if (!m_values.contains(key))
            return {};
    }
    m_values.remove(key);
    m_encoded.remove(key);
    m_unsaved.insert(key, std::nullopt);
    return saveLocked();
}

QStringList UserDefaults::keys() const {
    std::lock_guard lock(m_mutex);
    loadLocked();
    return m_values.keys();
}

void UserDefaults::reload() {
    std::lock_guard lock(m_mutex);
    m_loaded = false;
    loadLocked();
}

void UserDefaults::refresh() const {
    std::lock_guard lock(m_mutex);
    if (m_loaded && identityOf(m_path) != m_seen)
        readLocked();
}

void UserDefaults::unload() {
    std::lock_guard lock(m_mutex);
    m_loaded = false;
    m_values = QHash<QString, QVariant>();
    m_encoded = QJsonObject();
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

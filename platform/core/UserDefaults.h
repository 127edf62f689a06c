#pragma once
// The typed key-value store of one program's preferences: a JSON file in the config folder, written
// atomically on every change. It keeps the kind of each value (Boolean, integer, double, text, date,
// bytes, lists and maps of them) and tells a missing key from a stored one. Safe to use from any thread, and
// beside other processes that write the same file (another run of the program, or another program that
// changes one of its values): a change is written over what the file holds at that moment, under a lock of
// the folder, so that neither loses the other's change.

#include "platform/core/Error.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <mutex>
#include <optional>

namespace platform {

class UserDefaults {
public:
    // The store of this program: <config dir>/<name>.json, where the name is set once at start-up
    // (setStandardName) and defaults to "shelvara".
    static UserDefaults& standard();
    static void setStandardName(const QString& name);

    explicit UserDefaults(QString filePath);

    bool contains(const QString& key) const;
    // The stored value with its kind (QMetaType Bool, LongLong, Double, QString, QDateTime, QByteArray,
    // QVariantList, QVariantMap), or nullopt for a missing key.
    std::optional<QVariant> object(const QString& key) const;
    // Stores the value; an invalid QVariant removes the key. Unsupported kinds are stored as text. A failure
    // says why the file could not be written (and is said on standard error); the value stays this object's,
    // and goes into the file with its next change.
    platform::VoidResult set(const QString& key, const QVariant& value);
    // Removes the key, also when another process wrote it into the file since this object read it.
    platform::VoidResult remove(const QString& key);
    QStringList keys() const;

    // Typed reads: nullopt when the key is missing or holds another kind (a number is read as a
    // Boolean or a double, as preference stores usually allow).
    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;

    // Drops the cached values and reads the file again (another instance of the program may have written).
    void reload();
    // Reads the file again only when another process rewrote it since this object read or wrote it: a stat
    // of the file when it did not. For a value that another program may take away while this one runs.
    void refresh() const;
    // Lets go of the values read or written; the next use reads the file again. For a file that holds a
    // long list used now and then, not kept in memory between uses.
    void unload();
    QString filePath() const { return m_path; }

private:
    // What stands at the path, to tell whether another process replaced the file since this object read or
    // wrote it (that of the open file `descriptor` when one is given); nullopt for nothing there.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 modified = 0; // nanoseconds
        qint64 size = 0;
        bool operator==(const Identity&) const = default;
    };
    static std::optional<Identity> identityOf(const QString& path, int descriptor = -1);

    void loadLocked() const;
    // The file as it is now, with this object's changes that it does not hold yet over it.
    void readLocked() const;
    // Writes the values over what the file holds now (read again when another process replaced it since).
    platform::VoidResult saveLocked() const;

    QString m_path;
    mutable std::mutex m_mutex;
    mutable bool m_loaded = false;
    mutable QHash<QString, QVariant> m_values;
    // The values as the file holds them, kept beside m_values so that a change encodes only its own
    // value (a long list stored under another key is not encoded again at every change).
    mutable QJsonObject m_encoded;
    // The changes not yet written (a removed key has no value), and what stood at the path when the file
    // was last read or written.
    mutable QHash<QString, std::optional<QJsonValue>> m_unsaved;
    mutable std::optional<Identity> m_seen;
};

} // namespace platform

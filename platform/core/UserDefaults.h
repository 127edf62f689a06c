#pragma once
// The typed key-value store of one program's preferences: a JSON file in the config folder, written
// atomically on every change. It keeps the kind of each value (Boolean, integer, double, text, date,
// bytes, lists and maps of them) and tells a missing key from a stored one. Safe to use from any thread, and
// beside other processes that write the same file (another run of the program, or another program that
// changes one of its values): a change is written over what the file holds at that moment, under a lock of
// the folder, so that neither loses the other's change. No call waits for another process without a bound:
// reads take no lock (the file is replaced whole), and a change that finds the folder's lock held (by a
// writer stopped with Ctrl+Z, say) is kept and written off the calling thread once the lock comes free.
// Changes of one key are ordered by when they were made, not by when they reach the file: each entry says
// when it was made (platform::Clock, to the millisecond), and a removal leaves an entry that says so. A
// change notes the key's entry in the file as it is made (the file read again when another process rewrote it
// since: a stat). When it is written, a key whose entry another process has replaced since with one made
// after this change (or with one that does not say when it was made) keeps theirs, which becomes this
// object's value, and this change of the key is dropped; else this change is written, also over one made
// before it that reached the file while it waited (the lock's holder writes changes made before it took the
// lock, and another's change may have waited as this one did). So a change that finds the lock free is
// written as it is, but for another process's later change of the key written in the instant before it took
// the lock.

#include "platform/core/Error.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <chrono>
#include <memory>
#include <optional>

namespace platform {

class UserDefaults {
public:
    // The store of this program: <config dir>/<name>.json, where the name is set once at start-up
    // (setStandardName, the program's name) and defaults to "shelvara". It lasts as long as the process;
    // what it has not written when the program ends (returns from main, or exits) is written then, as an
    // object that goes writes its own.
    static UserDefaults& standard();
    static void setStandardName(const QString& name);

    // How long a last write waits for the folder's lock (that of an object that goes, and that of the
    // standard store when the program ends), and writeUnsaved by default.
    static constexpr std::chrono::milliseconds lockBound{1000};

    explicit UserDefaults(QString filePath);
    // Writes the changes not written yet if the folder's lock can be had within lockBound; else says on
    // standard error which were not saved.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    bool contains(const QString& key) const;
    // The stored value with its kind (QMetaType Bool, LongLong, Double, QString, QDateTime, QByteArray,
    // QVariantList, QVariantMap), or nullopt for a missing key.
    std::optional<QVariant> object(const QString& key) const;
    // Stores the value; an invalid QVariant removes the key. Unsupported kinds are stored as text. The value
    // is this object's at once (over the file as it is now: read again when another process rewrote it since
    // this object read it); it is written before the call returns when the folder's lock is free, and else,
    // without waiting, as soon as another process lets the lock go, unless another process changed the key
    // after it meanwhile (then theirs is this object's value). A failure says why the file could not be
    // written (and is said on standard error); the value stays this object's, and goes into the file with its
    // next change.
    platform::VoidResult set(const QString& key, const QVariant& value);
    // Removes the key, also when another process wrote it into the file since this object read it; written
    // (as an entry that says when the key was removed) as a set is.
    platform::VoidResult remove(const QString& key);
    // Writes the changes not written yet (those that no later change of another process's replaced), waiting
    // at most `bound` for the folder's lock. Fails when they could not be written (saying why): they stay
    // this object's, and are written once the lock is free.
    platform::VoidResult writeUnsaved(std::chrono::milliseconds bound = lockBound);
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
    QString filePath() const;

private:
    // What this object holds, shared with the write that waits for the folder's lock off the caller's
    // thread, which may outlive it.
    struct State;
    static platform::VoidResult writeUnsaved(State& state, std::chrono::milliseconds bound);
    // The last write: what is not written within the bound is said on standard error, and nothing more is
    // written off the caller's thread.
    static void finish(State& state);

    std::shared_ptr<State> m_state;
};

} // namespace platform

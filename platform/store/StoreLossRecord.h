#pragma once
// What a program that wrote to a library and lost its file (StoreWriteGate) leaves for the next starts on
// that path: when, what became of the file, where what it saved is kept, and the sentence it said then. One
// small file per loss in the state folder ("shelvara/losses", private to the user), named after a key of the
// library's path, written at once (a program may end right after). The application's next start tells the
// user once and takes the records away; a start that would make a new library where one was lost says so
// rather than make it silently. It also finds the copies a program kept beside the library that no start has
// told of yet.
//
// The folder is outside input: only regular files of this user's own, small enough to be a record, are read,
// without following a link or waiting; anything else is left alone.

#include "platform/core/Error.h"
#include "platform/store/StoreWriteGate.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace platform {

class StoreLossRecord {
public:
    static constexpr qint64 maximumBytes = 64 * 1024;

    struct Reading {
        QString record; // the record's own file
        QDateTime when;
        StoreWriteGate::Loss loss = StoreWriteGate::Loss::moved;
        QString path;        // the library's path
        QString nowAt;       // where the file was then, when it had a name
        QString keptAt;      // the copy kept, when one was
        QString logSetAside; // where the old log was set aside, when it was
        QString said;        // the sentence the program said
        // The loss as the program took it up (none in a record that does not hold it all), from which the
        // sentence is said again of the files as they are now.
        std::optional<StoreWriteGate::Lost> lost;
    };

    // Leaves the record of a loss that a program that wrote takes up, or writes it anew over `record` (the
    // name an earlier leave of the same loss gave, as its take-up began); its name, or why it was not left.
    static Result<QString> leave(const StoreWriteGate::Lost& lost, const QString& record = {});
    // The records left for the library at `path`, oldest first.
    static std::vector<Reading> read(const QString& path);
    // Takes a record away once it was told.
    static void remove(const Reading& reading);

    // The copies kept beside the library at `path` ("<file>-kept-…") that no start told of yet, and the
    // note that they were told of.
    static QStringList untoldKeptCopies(const QString& path);
    static void noteTold(const QString& path, const QStringList& copies);

    // The folder the records are in.
    static QString folder();
};

} // namespace platform

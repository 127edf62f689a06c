#pragma once
// The store files of this process that SQLite found damaged (SQLITE_CORRUPT, SQLITE_NOTADB). A file once
// reported stays damaged for the process: no write transaction begins on it any more and its connections
// leave it unchanged when they close. A program learns of the first report through its observer, to tell
// the user. A report is also recorded beside the file (StoreDamageRecord), at once, so that every program's
// later run, and a write of a program already running, know of it too; the record goes only once a whole
// check of the file passes (noteWholeFilePassed).

#include "platform/store/StoreDamageRecord.h"

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace platform {

class StoreDamage {
public:
    // Records that SQLite found the file damaged, with SQLite's words: in this process at once (no write
    // begins on it from then on), and beside the file unless it is recorded there already. The observer hears
    // of the first report of each file, on the reporting thread, once the record is written. A report of a
    // file whose first report is still being recorded returns once that record is written (or after a
    // while): its caller may end the program.
    static void report(const QString& path, const QString& detail);
    // Waits until no record of damage is being written beside a file, at most `bound`: a program ends only
    // once the records of the damage it found are written. Answers whether none is.
    static bool waitForRecords(std::chrono::milliseconds bound);
    // Takes the damage that a record beside the file tells of as this process's own: as report() does,
    // without writing the record again.
    static void recall(const QString& path, const StoreDamageRecord::Reading& record);
    struct Report {
        QString path; // absolute
        QString detail;
    };
    // The report of that file, when it was found damaged.
    static std::optional<Report> find(const QString& path);
    static bool isDamaged(const QString& path) { return find(path).has_value(); }
    // find(), and before a write a look at the record beside the file: one written since this process
    // settled it (see settleRecord) by another program that found damage is taken as this process's own.
    // A look at a small file, never waiting.
    static std::optional<Report> findBeforeWrite(const QString& path);
    // The first file reported in this process and what SQLite said of it.
    static std::optional<Report> first();
    // Replaces the observer (none: nobody is told).
    static void setObserver(std::function<void(const Report&)> observer);
    // The sentence that tells the user: names the file and says that nothing more is written to it.
    static QString message(const Report& report);

    // The record this process took the file as sound with, at its open: what stands there is not taken for
    // damage by findBeforeWrite (a folder that cannot be removed, say) until it is replaced.
    static void settleRecord(const QString& path, const StoreDamageRecord::Reading& record);
    // Checks every table and index of the file (StoreIntegrityCheck); a damage found is reported, a pass
    // takes the record away as noteWholeFilePassed does. Answers whether the file was read whole and found
    // sound. Takes a while on a large library.
    static bool checkWholeFile(const QString& path);
    // A check of the whole file begun after `before` was read found it sound: the record goes (unless it
    // was written again meanwhile) and this process settles on what is left. What cannot be removed is said
    // on standard error.
    static void noteWholeFilePassed(const QString& path, const StoreDamageRecord::Reading& before);
};

} // namespace platform

#pragma once
// The store files of this process that SQLite found damaged (SQLITE_CORRUPT, SQLITE_NOTADB). A file once
// reported stays damaged for the process: no write transaction begins on it any more and its connections
// leave it unchanged when they close. A program learns of the first report through its observer, to tell
// the user.

#include <QString>
#include <functional>
#include <optional>

namespace platform {

class StoreDamage {
public:
    // Records that SQLite found the file damaged, with SQLite's words. The observer hears of the first
    // report of each file, on the reporting thread.
    static void report(const QString& path, const QString& detail);
    struct Report {
        QString path; // absolute
        QString detail;
    };
    // The report of that file, when it was found damaged.
    static std::optional<Report> find(const QString& path);
    static bool isDamaged(const QString& path) { return find(path).has_value(); }
    // The first file reported in this process and what SQLite said of it.
    static std::optional<Report> first();
    // Replaces the observer (none: nobody is told).
    static void setObserver(std::function<void(const Report&)> observer);
    // The sentence that tells the user: names the file and says that nothing more is written to it.
    static QString message(const Report& report);
    // Checks every table and index of the file (StoreIntegrityCheck); a damage found is reported. Answers
    // whether the file was read whole and found sound. Takes a while on a large library.
    static bool checkWholeFile(const QString& path);
};

} // namespace platform

#pragma once
// The widgets tests' library: a fresh store in a fresh group container with helpers that write books and
// reading records at chosen moments, and that wait for a provider's answer (checking it comes once).

#include "kit/persistence/PersistenceTestSupport.h"
#include "widgets/WidgetEntry.h"
#include "widgets/WidgetTimeline.h"
#include "widgets/WidgetTimelineProvider.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

namespace widgetstest {

using namespace shelvara;

// A moment of the tests' calendar: 1 March 2024, 12:00 UTC, plus the minutes.
QDateTime moment(int minutes = 0);

struct TestLibrary {
    persistencetest::Library library;

    static TestLibrary open();
    // Stores the book as it is, stamped as updated at the moment.
    void insert(const Book& book, const QDateTime& updatedAt) const;
    void record(const QString& bookId, double endPage, const QDateTime& date) const;
    void remove(const Book& book) const;
};

// A book with an identifier and a title, in the library, to read.
Book makeBook(const QString& id, const std::optional<QString>& title);

// The provider's answers, waited for.
WidgetEntry snapshot(WidgetTimelineProvider& provider, const BookSelectionIntent& configuration);
WidgetTimeline timeline(WidgetTimelineProvider& provider, const BookSelectionIntent& configuration);
// A configuration that chooses the book with that identifier.
BookSelectionIntent choosing(const QString& identifier);

// The model version the store file at the path is marked with (0 for a library an older build made that
// has not been brought up to date); -1 when it cannot be read.
qint64 storeVersion(const QString& store);

struct ProgramRun {
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};
// Runs the program to its end, with the test's environment and the extra variables (NAME=VALUE).
ProgramRun runProgram(const QString& program, const QStringList& arguments,
                      const QStringList& environment = {});

} // namespace widgetstest

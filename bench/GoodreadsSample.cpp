/*
 * Loads a CSV export once and builds larger ones by repeating its records. A repeat splits the
 * decoded text into records and cells, gives the identifying cells of later copies new values and
 * joins everything again. Cells keep their quotes throughout, so joining them needs no fresh
 * quoting.
 */
#include "bench/GoodreadsSample.h"

#include "kit/transfer/CsvImportFile.h"
#include "kit/transfer/CsvParser.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace shelvara {

const QByteArray& GoodreadsSample::bytes() {
    // The first call fixes the bytes for the whole process; changing the environment variable
    // later has no effect.
    static const QByteArray read = [] {
        const QByteArray configured = qgetenv("SHELVARA_GOODREADS_SAMPLE");
        QFile file(configured.isEmpty() ? QStringLiteral(SHELVARA_GOODREADS_SAMPLE)
                                        : QString::fromLocal8Bit(configured));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read the Goodreads export %s", qPrintable(file.fileName()));
        return file.readAll();
    }();
    return read;
}

QByteArray GoodreadsSample::repeated(int rows) {
    const QString text = *CsvImportFile::decode(bytes());
    // Line ends become a bare \n first, so no \r stays on a record's last cell; a line break
    // inside quotes does not end a record.
    QStringList records = CsvParser::quoteAwareSplit(
        QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), QStringLiteral("\n"));
    const QString header = records.takeFirst();
    records.removeIf([](const QString& record) { return record.trimmed().isEmpty(); });
    const QStringList columns = CsvParser::quoteAwareSplit(header, QStringLiteral(","));
    const qsizetype idColumn = columns.indexOf(QStringLiteral("Book Id"));
    const qsizetype titleColumn = columns.indexOf(QStringLiteral("Title"));
    const qsizetype isbnColumn = columns.indexOf(QStringLiteral("ISBN"));
    const qsizetype isbn13Column = columns.indexOf(QStringLiteral("ISBN13"));
    // A record must reach this column to be renumbered; a shorter one is repeated unchanged.
    const qsizetype lastColumn = std::max({idColumn, titleColumn, isbnColumn, isbn13Column});
    // Only the digits, with a final X if present, are replaced, so ="0123456789" becomes
    // ="800000001X" for serial 1, while ="" has no digits and stays.
    const auto renumber = [](QString cell, const QString& digits) {
        static const QRegularExpression run(QStringLiteral("[0-9]+X?"));
        return run.match(cell).hasMatch() ? cell.replace(run, digits) : cell;
    };
    QStringList out{header};
    qint64 serial = 0;
    // The header counts in out, so the loop ends at rows + 1 entries; with rows 0 only the header
    // remains.
    for (int copy = 0; out.size() <= rows; ++copy) {
        for (const QString& record : std::as_const(records)) {
            if (out.size() > rows)
                break;
            QStringList cells = CsvParser::quoteAwareSplit(record, QStringLiteral(","));
            if (copy > 0 && cells.size() > lastColumn) {
                // The serial runs on across copies, so no two rewritten records share an ISBN.
                ++serial;
                // Id 42 becomes 2000000042 in the third copy (copy 2), hence the 64-bit
                // arithmetic.
                cells[idColumn] = QString::number(cells[idColumn].toLongLong() + qint64(copy) * 1000000000LL);
                QString title = cells[titleColumn];
                const bool quoted = title.startsWith(u'"');
                // The closing quote is taken off and put back after the suffix, so "Dune" in
                // quotes becomes "Dune (2)" with the suffix inside them.
                if (quoted)
                    title.chop(1);
                cells[titleColumn] = title + QStringLiteral(" (%1)").arg(copy + 1) +
                                     (quoted ? QStringLiteral("\"") : QString());
                cells[isbnColumn] =
                    renumber(cells[isbnColumn], QStringLiteral("8%1X").arg(serial, 8, 10, QLatin1Char('0')));
                cells[isbn13Column] = renumber(cells[isbn13Column],
                                               QStringLiteral("9790%1").arg(serial, 9, 10, QLatin1Char('0')));
            }
            out += cells.join(u',');
        }
    }
    return out.join(u'\n').toUtf8();
}

} // namespace shelvara

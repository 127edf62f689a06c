#pragma once
// Reading the PDF listing back (pages and text through poppler's pdfinfo and pdftotext), and the listing as
// one text layout of the whole, drawn line by line: what the writer's runs of pages must give wherever one
// layout can hold the listing.

#include "kit/model/Book.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>

namespace transfertest {

// Whether pdfinfo and pdftotext are installed.
bool canReadPdf();
// The number of pages pdfinfo reports, -1 when it cannot read the file.
int pdfPageCount(const QString& path);
// The text of each page, as pdftotext gives it (without -layout); empty when it cannot read the file.
QStringList pdfPages(const QString& path);
// Writes the document into the test output folder, so that a person can look at it, and returns its path.
QString savePdf(const QString& name, const QByteArray& pdf);

// The listing as the writer lays it out (same pages, fonts and text), but in one text layout of the whole,
// laid out in one go and each line drawn on the page that holds its middle.
QByteArray renderAsOneLayout(const QList<shelvara::Book>& books, const std::optional<QTimeZone>& zone);

} // namespace transfertest

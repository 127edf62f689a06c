#pragma once
// A large CSV file of the program's export made from the real Goodreads sample, for the tests that import
// many books: each book with an ISBN-13 of its own and nothing that would send it to the catalogues.

#include <QByteArray>

namespace transfertest {

// The books of the sample repeated to `count`, as the export writes them; empty when the sample cannot be
// read.
QByteArray sampleBooksCsv(int count);

} // namespace transfertest

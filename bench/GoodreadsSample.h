#pragma once
// The real Goodreads export the benchmarks import (SHELVARA_GOODREADS_SAMPLE in the environment, the shared
// sample by default), as it is or repeated to as many rows as a benchmark needs.

#include <QByteArray>

namespace shelvara {

class GoodreadsSample {
public:
    // The export's bytes, read once.
    static const QByteArray& bytes();
    // The export repeated until it holds exactly `rows` rows: every copy after the first has Goodreads ids,
    // ISBNs and titles of its own, so that it adds books instead of updating those of the first; the
    // authors, shelves, reviews and dates stay as the export has them. An ISBN cell keeps its ="..." form
    // and an empty one stays empty.
    static QByteArray repeated(int rows);
};

} // namespace shelvara

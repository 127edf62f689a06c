#pragma once
// How the quotes of a section share two balanced columns: in order, a quote goes to the left column while it
// is empty, else to the right column while that one is empty, else to the shorter column (the left one on a
// tie); each column grows by the quote's height.

#include <QList>

namespace shelvara {

class QuoteColumns {
public:
    struct Split {
        QList<qsizetype> left;  // positions of the quotes in the left column, top to bottom
        QList<qsizetype> right; // the same for the right column
    };

    static Split split(const QList<int>& heights);
};

} // namespace shelvara

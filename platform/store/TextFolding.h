#pragma once
// Text comparison helpers behind the store's case- and diacritic-insensitive predicates and sorts:
// folding (case folding, removal of combining marks) and an ordering with numeric digit runs.

#include <QString>

namespace platform {

class TextFolding {
public:
    enum Option : unsigned { none = 0, caseInsensitive = 1, diacriticInsensitive = 2 };

    // The text as the options compare it: case-folded and/or with its combining marks removed.
    static QString fold(const QString& text, unsigned options);
    // Orders case-insensitively, with runs of digits compared by their value ("a 2" before "a 10").
    static int compareStandard(QStringView a, QStringView b);
};

} // namespace platform

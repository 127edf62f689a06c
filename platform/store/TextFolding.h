#pragma once
// The one text folding of the programs: diacritics removed the same way for the store's case- and
// diacritic-insensitive predicates and sorts and for the library search, the search form of a text (only
// letters, digits, the space and "+-=().!_" kept), and an ordering with numeric digit runs.

#include <QString>
#include <QStringView>

namespace platform {

class TextFolding {
public:
    enum Option : unsigned { none = 0, caseInsensitive = 1, diacriticInsensitive = 2 };

    // The text as the options compare it: case-folded and/or with its diacritics removed.
    static QString fold(const QString& text, unsigned options);
    // Diacritics removed, without locale, case kept ('Crème' gives 'Creme'). The accents shared across
    // scripts go; marks that belong to one script's spelling (an Indic vowel sign or virama) stay.
    static QString foldDiacritics(const QString& text);
    // Diacritics removed, then only letters (of any script), decimal digits, the space and the marks
    // "+-=().!_" kept: 'Crème Brûlée, 2nd ed.' gives 'Creme Brulee 2nd ed.'. Case is kept.
    static QString searchNormalized(const QString& text);
    // Orders case-insensitively, with runs of digits compared by their value ("a 2" before "a 10").
    static int compareStandard(QStringView a, QStringView b);
};

} // namespace platform

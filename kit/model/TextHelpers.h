#pragma once
// Text operations of the kit: white-space trimming, percent encoding, HTML recognition and conversion,
// ISBN recognition, text measuring, lower-casing and comparison. (Diacritic folding and the search form of
// a text are platform::TextFolding's.)

#include <QFont>
#include <QString>
#include <optional>

namespace shelvara {

class TextHelpers {
public:
    // Removes leading and trailing white space: the tab and every Unicode space separator (not line breaks).
    static QString trimmed(const QString& text);
    static std::optional<QString> trimmed(const std::optional<QString>& text);
    // The same, and line breaks too (LF, VT, FF, CR, NEL, the line and paragraph separators): what the
    // reader typed into a field, as it is stored.
    static QString trimmedWhitespaceAndNewlines(const QString& text);
    static std::optional<QString> trimmedWhitespaceAndNewlines(const std::optional<QString>& text);

    // Percent-encodes every character except the ASCII letters, digits and "-._~", as UTF-8 bytes with
    // upper-case hexadecimal digits: 'a b&c' gives 'a%20b%26c', 'é' gives '%C3%A9'.
    static QString urlEncoding(const QString& text);

    // The visible text of an HTML document or fragment (tags removed, character references decoded,
    // block elements on lines of their own); nullopt when the text cannot be read as HTML. Styles are not
    // kept. Loads no external resource.
    static std::optional<QString> htmlToAttributedString(const QString& text);
    // The same, with the empty text in place of a failure.
    static QString htmlToString(const QString& text);

    // True when "<[a-z][\s\S]*>" matches in the text; only the first htmlScanLimit characters are looked
    // at, so a huge text cannot stall the test.
    static bool isHtml(const QString& text);
    static constexpr qsizetype htmlScanLimit = 16 * 1024;
    // True when the text holds a 10- or 13-digit ISBN standing as a word, optionally after "ISBN", "ISBN:"
    // or "ISBN: "; the last character may be a lower-case "x".
    static bool isIsbn(const QString& text);

    // The height the text needs when wrapped into the width with the font, rounded up, plus 32.
    static qreal height(const QString& text, qreal constrainedWidth, const QFont& font);

    // Locale-independent lower-casing.
    static QString lowercased(const QString& text);

    // Three-way comparison (-1, 0, 1) of the canonical forms code point by code point, without locale.
    static int compareLiteral(const QString& a, const QString& b);
    // Like compareLiteral, but runs of decimal digits compare by their numeric value ('tag 2' < 'tag 10').
    static int compareNumeric(const QString& a, const QString& b);
    // compareNumeric for texts already in canonical form (canonicalText), so that a sort can prepare its
    // keys once instead of on every comparison.
    static int compareNumericCanonical(const QString& a, const QString& b);
};

} // namespace shelvara

#pragma once
// Small text rules shared by the CSV reader and the import's field readers: what counts as blank, how
// blanks are trimmed, how a quoted cell is unwrapped, and how file bytes become text.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace shelvara {

class CsvText {
public:
    // Horizontal white space only: the Unicode space separators and the tab. Line breaks are not blank.
    static bool isBlank(QChar c);
    // Empty, or made of blank characters only.
    static bool isBlank(QStringView text);
    // Removes blank characters at both ends; line breaks stay.
    static QString trimBlanks(QStringView text);
    // The same; a text without blanks at its ends is given back itself, not copied.
    static QString trimBlanks(const QString& text);
    // Unwraps a cell: a cell written as a quoted field ("...", inner quotes doubled) gives its content
    // with every doubled quote read as one; any other text loses all double quotes at both ends.
    // Blanks are trimmed before and after.
    static QString unquote(QStringView text);
    // The same; a text that loses nothing is given back itself, not copied.
    static QString unquote(const QString& text);
    // True when the text is one complete quoted field: it starts and ends with a double quote and every
    // quote between them is doubled.
    static bool isQuotedField(QStringView text);
    // Strict UTF-8 decoding of a file's bytes, with a leading byte-order mark removed. Nothing when the
    // bytes are not valid UTF-8. A NUL character is valid UTF-8 and is kept; what to make of it is the
    // caller's.
    static std::optional<QString> decodeUtf8(const QByteArray& bytes);
};

} // namespace shelvara

#include "kit/transfer/CsvText.h"

#include <QStringDecoder>

namespace shelvara {

namespace {
constexpr QChar quote = u'"';
constexpr QChar byteOrderMark = QChar(0xFEFF);

QStringView blankTrimmed(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && CsvText::isBlank(text[begin]))
        ++begin;
    while (end > begin && CsvText::isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// The whole text itself when the part is all of it (the import reads most cells unchanged, and a copy
// of each would be an allocation per cell), else a copy of the part.
QString sharedOrCopied(const QString* whole, QStringView part) {
    return whole && part.size() == whole->size() ? *whole : part.toString();
}

// The unquoted text, as CsvText::unquote says; "whole" is the text as a string when there is one.
QString unquoted(QStringView text, const QString* whole) {
    const QStringView trimmed = blankTrimmed(text);
    if (CsvText::isQuotedField(trimmed)) {
        const QStringView inner = trimmed.sliced(1, trimmed.size() - 2);
        if (!inner.contains(quote))
            return blankTrimmed(inner).toString();
        QString unescaped = inner.toString();
        unescaped.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return CsvText::trimBlanks(unescaped);
    }
    QStringView view = trimmed;
    while (!view.isEmpty() && view.front() == quote)
        view = view.sliced(1);
    while (!view.isEmpty() && view.back() == quote)
        view.chop(1);
    return sharedOrCopied(whole, blankTrimmed(view));
}

} // namespace

bool CsvText::isBlank(QChar c) {
    // The space is the only space separator in ASCII; most cells are ASCII, and the category lookup is
    // a table walk per character.
    if (c.unicode() < 128)
        return c == u' ' || c == u'\t';
    return c.category() == QChar::Separator_Space;
}

bool CsvText::isBlank(QStringView text) {
    for (const QChar c : text) {
        if (!isBlank(c))
            return false;
    }
    return true;
}

QString CsvText::trimBlanks(QStringView text) {
    return blankTrimmed(text).toString();
}

QString CsvText::trimBlanks(const QString& text) {
    return sharedOrCopied(&text, blankTrimmed(text));
}

bool CsvText::isQuotedField(QStringView text) {
    if (text.size() < 2 || text.front() != quote || text.back() != quote)
        return false;
    const QStringView inner = text.sliced(1, text.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] != quote)
            continue;
        if (i + 1 >= inner.size() || inner[i + 1] != quote)
            return false;
        ++i;
    }
    return true;
}

QString CsvText::unquote(QStringView text) {
    return unquoted(text, nullptr);
}

QString CsvText::unquote(const QString& text) {
    return unquoted(text, &text);
}

std::optional<QString> CsvText::decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    if (text.startsWith(byteOrderMark))
        text.remove(0, 1);
    return text;
}

} // namespace shelvara

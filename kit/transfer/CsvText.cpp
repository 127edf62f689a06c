#include "kit/transfer/CsvText.h"

#include <QStringDecoder>

namespace shelvara {

namespace {
constexpr QChar quote = u'"';
constexpr QChar byteOrderMark = QChar(0xFEFF);
} // namespace

bool CsvText::isBlank(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool CsvText::isBlank(QStringView text) {
    for (const QChar c : text) {
        if (!isBlank(c))
            return false;
    }
    return true;
}

QString CsvText::trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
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
    const QString trimmed = trimBlanks(text);
    if (isQuotedField(trimmed)) {
        QString inner = trimmed.sliced(1, trimmed.size() - 2);
        inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return trimBlanks(inner);
    }
    QStringView view(trimmed);
    while (!view.isEmpty() && view.front() == quote)
        view = view.sliced(1);
    while (!view.isEmpty() && view.back() == quote)
        view.chop(1);
    return trimBlanks(view);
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

#include "platform/store/TextFolding.h"

namespace platform {

namespace {

bool isAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

QString TextFolding::fold(const QString& text, unsigned options) {
    if (options == none || text.isEmpty())
        return text;
    if (isAscii(text)) {
        // Plain ASCII has no marks to remove, and case folding is lower-casing.
        return (options & caseInsensitive) ? text.toLower() : text;
    }
    QString out = text;
    if (options & diacriticInsensitive) {
        const QString decomposed = out.normalized(QString::NormalizationForm_KD);
        QString stripped;
        stripped.reserve(decomposed.size());
        for (QChar c : decomposed) {
            const auto category = c.category();
            if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
                category == QChar::Mark_Enclosing)
                continue;
            stripped.append(c);
        }
        out = stripped.normalized(QString::NormalizationForm_C);
    }
    if (options & caseInsensitive)
        out = out.toCaseFolded();
    return out;
}

int TextFolding::compareStandard(QStringView a, QStringView b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const QChar ca = a[i];
        const QChar cb = b[j];
        if (ca.isDigit() && cb.isDigit()) {
            // Compare the two digit runs by value: skip leading zeros, then longer is larger.
            qsizetype si = i;
            qsizetype sj = j;
            while (si < a.size() && a[si] == u'0')
                ++si;
            while (sj < b.size() && b[sj] == u'0')
                ++sj;
            qsizetype ei = si;
            qsizetype ej = sj;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            for (qsizetype k = 0; k < ei - si; ++k) {
                if (a[si + k] != b[sj + k])
                    return a[si + k].digitValue() < b[sj + k].digitValue() ? -1 : 1;
            }
            i = ei;
            j = ej;
            continue;
        }
        const char32_t fa = QChar::toCaseFolded(ca.unicode());
        const char32_t fb = QChar::toCaseFolded(cb.unicode());
        if (fa != fb)
            return fa < fb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace platform

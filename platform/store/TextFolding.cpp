#include "platform/store/TextFolding.h"

#include "platform/core/IcuText.h"

#include <algorithm>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace platform {

namespace {

bool isAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool isLatin1(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x100)
            return false;
    return true;
}

// What searchNormalized makes of a Latin-1 character: the character, its letter without the accent, or 0
// when it is dropped. Only letters, digits, the space and "+-=().!_" are kept.
char16_t latin1SearchForm(char16_t c) {
    if (c < 0x80) {
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                          c == u' ' || c == u'+' || c == u'-' || c == u'=' || c == u'(' || c == u')' ||
                          c == u'.' || c == u'!' || c == u'_';
        return kept ? c : 0;
    }
    if (c < 0xC0) // symbols and marks, but three letters: ª µ º
        return c == 0xAA || c == 0xB5 || c == 0xBA ? c : 0;
    // À to ÿ: accented letters lose the accent; Æ Ð Ø Þ ß æ ð ø þ have none; × and ÷ are dropped.
    static constexpr char16_t folded[64] = {
        u'A', u'A', u'A', u'A', u'A', u'A', 0xC6, u'C', u'E', u'E', u'E', u'E', u'I', u'I', u'I', u'I',
        0xD0, u'N', u'O', u'O', u'O', u'O', u'O', 0,    0xD8, u'U', u'U', u'U', u'U', u'Y', 0xDE, 0xDF,
        u'a', u'a', u'a', u'a', u'a', u'a', 0xE6, u'c', u'e', u'e', u'e', u'e', u'i', u'i', u'i', u'i',
        0xF0, u'n', u'o', u'o', u'o', u'o', u'o', 0,    0xF8, u'u', u'u', u'u', u'u', u'y', 0xFE, u'y'};
    return folded[c - 0xC0];
}

// Reads a code point at index i and advances i past it.
char32_t nextCodePoint(const QString& text, qsizetype& i) {
    const QChar c = text.at(i++);
    if (c.isHighSurrogate() && i < text.size() && text.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i++));
    return c.unicode();
}

} // namespace

QString TextFolding::fold(const QString& text, unsigned options) {
    if (options == none || text.isEmpty())
        return text;
    if (isAscii(text)) {
        // Plain ASCII has no marks to remove, and case folding is lower-casing.
        return (options & caseInsensitive) ? text.toLower() : text;
    }
    QString out = (options & diacriticInsensitive) ? foldDiacritics(text) : text;
    if (options & caseInsensitive)
        out = out.toCaseFolded();
    return out;
}

QString TextFolding::foldDiacritics(const QString& text) {
    // Plain ASCII has nothing to fold; searches run this over every field of every book.
    if (isAscii(text))
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text;
    const icu::UnicodeString decomposed = nfd->normalize(IcuText::alias(text), status);
    if (U_FAILURE(status))
        return text;
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        // Accents shared across scripts (combining marks of the Inherited script) are dropped; marks that
        // belong to one script's spelling, such as an Indic virama, stay.
        UErrorCode scriptStatus = U_ZERO_ERROR;
        if (u_charType(c) == U_NON_SPACING_MARK && u_hasBinaryProperty(c, UCHAR_DIACRITIC) &&
            uscript_getScript(c, &scriptStatus) == USCRIPT_INHERITED && U_SUCCESS(scriptStatus))
            continue;
        kept.append(c);
    }
    const icu::UnicodeString composed = nfc->normalize(kept, status);
    return U_FAILURE(status) ? IcuText::fromIcu(kept) : IcuText::fromIcu(composed);
}

QString TextFolding::searchNormalized(const QString& text) {
    if (isLatin1(text)) {
        // The same rule as below, without the Unicode tables. Text with nothing to drop or fold is shared,
        // not copied.
        const char16_t* source = reinterpret_cast<const char16_t*>(text.constData());
        qsizetype first = 0;
        while (first < text.size() && latin1SearchForm(source[first]) == source[first])
            ++first;
        if (first == text.size())
            return text;
        QString out(text.size(), Qt::Uninitialized);
        char16_t* target = reinterpret_cast<char16_t*>(out.data());
        std::copy(source, source + first, target);
        qsizetype length = first;
        for (qsizetype i = first; i < text.size(); ++i)
            if (const char16_t form = latin1SearchForm(source[i]))
                target[length++] = form;
        out.truncate(length);
        return out;
    }
    const QString folded = foldDiacritics(text);
    QString out;
    out.reserve(folded.size());
    for (qsizetype i = 0; i < folded.size();) {
        const qsizetype start = i;
        const char32_t c = nextCodePoint(folded, i);
        const int8_t type = u_charType(UChar32(c));
        const bool keep = u_isalpha(UChar32(c)) || type == U_NON_SPACING_MARK ||
                          type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK ||
                          type == U_DECIMAL_DIGIT_NUMBER || c == U' ' || c == U'+' || c == U'-' ||
                          c == U'=' || c == U'(' || c == U')' || c == U'.' || c == U'!' || c == U'_';
        if (keep)
            out += QStringView(folded).sliced(start, i - start);
    }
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

/*
 * Trims, encodes, lower-cases and compares text, tells HTML and ISBN-like text apart from the
 * rest, and measures wrapped text. HTML is parsed by libxml2 into a tree, which collect walks in
 * document order while a TextCollector decides where spaces and line breaks go. Patterns run
 * through ICU. Trimming and numeric comparison step through strings with nextCodePoint, so that
 * surrogate pairs are handled as one character. The functions keep no state between calls, apart
 * from the one-time start of the XML library.
 */
#include "kit/model/TextHelpers.h"

#include "kit/model/Hasher.h"
#include "platform/core/IcuText.h"

#include <QFontMetricsF>
#include <QRectF>
#include <QStringView>
#include <cmath>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>
#include <mutex>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

namespace shelvara {

namespace {

// The tab and every Unicode space separator (Zs); line breaks are not white space here.
bool isTrimSpace(char32_t c) {
    // The tab needs its own test because Unicode classes it as a control character, not as a space
    // separator.
    return c == 0x09 || u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
}

// The same, with the line breaks: line feed to carriage return, next line, and the line and paragraph
// separators.
bool isTrimSpaceOrNewline(char32_t c) {
    return isTrimSpace(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The pointer refers to the string's own buffer, so the string must outlive its use and stay
// unmodified.
const UChar* utf16(const QString& text) {
    return reinterpret_cast<const UChar*>(text.utf16());
}

// Reads a code point at index i and advances i past it.
char32_t nextCodePoint(const QString& text, qsizetype& i) {
    // The caller must ensure that i is below the size. A valid pair advances i by two; a lone
    // surrogate is returned as its own value and advances it by one.
    const QChar c = text.at(i++);
    if (c.isHighSurrogate() && i < text.size() && text.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i++));
    return c.unicode();
}

// Searches for the pattern anywhere in the text rather than matching the whole. A pattern that
// does not compile, or an error during the search, counts as no match.
bool matchesIcuPattern(const char16_t* pattern, QStringView text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString(pattern), 0, status));
    if (U_FAILURE(status) || !compiled)
        return false;
    // A read-only alias of the text: no copy.
    const icu::UnicodeString input = platform::IcuText::alias(text);
    // The matcher refers to the input instead of copying it, so the input is declared first and
    // destroyed last.
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return false;
    const bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

// --- HTML to text -------------------------------------------------------------------------------------

bool nameIs(const xmlNode* node, const char* name) {
    return node->name && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

bool isInvisible(const xmlNode* node) {
    for (const char* name : {"script", "style", "head", "title", "noscript", "template", "meta", "link"}) {
        if (nameIs(node, name))
            return true;
    }
    return false;
}

bool isBlock(const xmlNode* node) {
    for (const char* name : {"p",          "div",      "h1",    "h2",      "h3",      "h4",      "h5",
                             "h6",         "ul",       "ol",    "li",      "dl",      "dt",      "dd",
                             "blockquote", "pre",      "table", "tr",      "section", "article", "header",
                             "footer",     "nav",      "aside", "hr",      "address", "figure",  "figcaption",
                             "form",       "fieldset", "main",  "details", "summary", "center",  "caption"}) {
        if (nameIs(node, name))
            return true;
    }
    return false;
}

// Builds plain text with HTML's white-space rules. A run of white space is only noted as pending
// and becomes one space when more text follows, even from another node: "Hello " followed by a
// bold "world" gives "Hello world".
class TextCollector {
public:
    void text(const QString& content, bool preformatted) {
        if (preformatted) {
            // Space pending from ordinary text before the preformatted part is written first; the
            // content itself is then added untouched.
            flushSpace();
            m_out += content;
            return;
        }
        for (QChar c : content) {
            // Only these five characters collapse. A no-break space falls through and is kept as
            // text.
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
                m_pendingSpace = true;
                continue;
            }
            flushSpace();
            m_out += c;
        }
    }
    // Adds a newline unconditionally, so two br elements in a row leave an empty line, unlike two
    // block boundaries.
    void lineBreak() {
        m_pendingSpace = false;
        m_out += QLatin1Char('\n');
    }
    void blockBoundary() {
        m_pendingSpace = false;
        // Nested or adjacent blocks share one newline, and no newline is written before the first
        // text.
        if (!m_out.isEmpty() && !m_out.endsWith(QLatin1Char('\n')))
            m_out += QLatin1Char('\n');
    }
    void separator(QChar c) {
        m_pendingSpace = false;
        // The first cell of a row follows a newline or nothing, so it gets no tab: cells A and B
        // become A, tab, B.
        if (!m_out.isEmpty() && !m_out.endsWith(QLatin1Char('\n')))
            m_out += c;
    }
    QString result() const {
        QString out = m_out;
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        return out;
    }

private:
    void flushSpace() {
        // No space is written at the start of the text, after a newline, or after an existing
        // space such as the one behind a list bullet.
        if (m_pendingSpace && !m_out.isEmpty() && !m_out.endsWith(QLatin1Char('\n')) &&
            !m_out.endsWith(QLatin1Char(' ')))
            m_out += QLatin1Char(' ');
        m_pendingSpace = false;
    }

    QString m_out;
    bool m_pendingSpace = false;
};

void collect(const xmlNode* node, TextCollector& out, bool preformatted, int depth) {
    // The parser bounds the nesting depth itself; this guard only keeps the walk safe if that changes.
    if (depth > 1000)
        return;
    // Siblings are handled by this loop and children by recursion, so the depth grows with nesting
    // only, not with the number of siblings. A null node ends the walk at once.
    for (const xmlNode* child = node; child; child = child->next) {
        switch (child->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (child->content)
                out.text(QString::fromUtf8(reinterpret_cast<const char*>(child->content)), preformatted);
            break;
        case XML_ELEMENT_NODE: {
            // Leaving the switch here skips the whole subtree, so the text inside a script or
            // style element is not collected either.
            if (isInvisible(child))
                break;
            if (nameIs(child, "br")) {
                out.lineBreak();
                break;
            }
            const bool block = isBlock(child);
            if (block)
                out.blockBoundary();
            // Passed as preformatted so that the space after the bullet is written at once instead
            // of being held as pending.
            if (nameIs(child, "li"))
                out.text(QStringLiteral("• "), true);
            if (nameIs(child, "td") || nameIs(child, "th"))
                out.separator(QLatin1Char('\t'));
            // Once inside a pre element, the flag stays set for everything nested in it.
            collect(child->children, out, preformatted || nameIs(child, "pre"), depth + 1);
            if (block)
                out.blockBoundary();
            break;
        }
        default:
            break;
        }
    }
}

// The text without the leading and trailing code points that the test calls space.
QString trimmedWhere(const QString& text, bool (*isSpace)(char32_t)) {
    // Moves start forward and end backward over whole code points. If everything is space, start
    // reaches the end, the second loop does not run and the result is empty.
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype next = start;
        if (!isSpace(nextCodePoint(text, next)))
            break;
        start = next;
    }
    qsizetype end = text.size();
    while (end > start) {
        qsizetype previous = end - 1;
        // Steps back over both halves of a pair, so that the test sees the full code point. The
        // check against start keeps the look-back inside the remaining text.
        if (previous > start && text.at(previous).isLowSurrogate() && text.at(previous - 1).isHighSurrogate())
            --previous;
        qsizetype probe = previous;
        if (!isSpace(nextCodePoint(text, probe)))
            break;
        end = previous;
    }
    return text.mid(start, end - start);
}

} // namespace

QString TextHelpers::trimmed(const QString& text) {
    return trimmedWhere(text, isTrimSpace);
}

std::optional<QString> TextHelpers::trimmed(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    return trimmed(*text);
}

QString TextHelpers::trimmedWhitespaceAndNewlines(const QString& text) {
    return trimmedWhere(text, isTrimSpaceOrNewline);
}

// An absent text stays absent, while one made only of white space becomes an empty string.
std::optional<QString> TextHelpers::trimmedWhitespaceAndNewlines(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    return trimmedWhitespaceAndNewlines(*text);
}

// Percent-encodes every UTF-8 byte outside the unreserved set: a space becomes %20, a slash %2F,
// and é, which is two bytes, %C3%A9.
QString TextHelpers::urlEncoding(const QString& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size());
    for (char byte : bytes) {
        // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed,
        // and the shift below would index outside the digit table.
        const auto c = static_cast<unsigned char>(byte);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += QLatin1Char(char(c));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0x0F]);
        }
    }
    return out;
}

std::optional<QString> TextHelpers::htmlToAttributedString(const QString& text) {
    // A text with unpaired surrogates cannot be turned into UTF-8 without loss.
    if (!QStringView(text).isValidUtf16())
        return std::nullopt;
    // Blank input is a success with empty text; nullopt is left for input that cannot be converted
    // or parsed.
    if (text.trimmed().isEmpty())
        return QString();
    static std::once_flag initialised;
    // Runs the library's global setup exactly once, even if several threads arrive here together.
    std::call_once(initialised, [] { xmlInitParser(); });

    const QByteArray utf8 = text.toUtf8();
    // NONET: never fetch anything; the HTML parser does not load external entities or DTDs either.
    const int options = HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    // The document owns all its nodes, so it has to stay alive until the walk below is done.
    // Naming the encoding here makes the parser use it over any charset declared in the markup.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
        htmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8", options), &xmlFreeDoc);
    if (!document)
        return std::nullopt;
    TextCollector collector;
    collect(xmlDocGetRootElement(document.get()), collector, false, 0);
    return collector.result();
}

// Failure and truly empty text look the same here; callers that must tell them apart need
// htmlToAttributedString.
QString TextHelpers::htmlToString(const QString& text) {
    return htmlToAttributedString(text).value_or(QString());
}

bool TextHelpers::isHtml(const QString& text) {
    qsizetype length = std::min(text.size(), htmlScanLimit);
    // Never cut a surrogate pair in two.
    if (length > 0 && length < text.size() && text.at(length - 1).isHighSurrogate())
        --length;
    const QStringView prefix = QStringView(text).first(length);
    // The pattern can only match when some "<" + letter has a ">" after it; ruling that out first spares
    // the pattern its slow failing searches over texts full of "<a" without ">".
    qsizetype opening = -1;
    // The first opening is enough: a ">" that follows any later opening also follows this one.
    for (qsizetype i = 0; i + 1 < prefix.size(); ++i) {
        if (prefix[i] == u'<' && prefix[i + 1] >= u'a' && prefix[i + 1] <= u'z') {
            opening = i;
            break;
        }
    }
    // The search starts behind the letter, so the shortest accepted tag is of the form "<a>".
    // Without a lower-case letter right after "<", as in "a < b", the answer is false.
    if (opening < 0 || prefix.indexOf(u'>', opening + 2) < 0)
        return false;
    return matchesIcuPattern(u"<[a-z][\\s\\S]*>", prefix);
}

bool TextHelpers::isIsbn(const QString& text) {
    // Only the shape is tested: ten characters, or thirteen starting with 978 or 979, anywhere in
    // the text. The word boundaries on both sides reject a run of eleven digits.
    return matchesIcuPattern(u"\\b(?:ISBN(?:: ?| ))?((?:97[89])?\\d{9}[\\dx])\\b", QStringView(text));
}

qreal TextHelpers::height(const QString& text, qreal constrainedWidth, const QFont& font) {
    const QFontMetricsF metrics(font);
    // The huge height lets the text wrap as far down as it needs, and a negative width is treated
    // as zero.
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max<qreal>(constrainedWidth, 0), 1e9),
                                               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    // Rounds up and then adds a fixed 32: bounds 40.2 high give 41 + 32 = 73.
    return std::ceil(bounds.height()) + 32;
}

QString TextHelpers::lowercased(const QString& text) {
    // Sorting a large library lower-cases every title: Latin-1 text (where lower-casing is one fixed step
    // for À to Þ but ×) is handled without the Unicode tables, and text that is already lower case is
    // shared, not copied.
    const auto isUpper = [](char16_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    };
    const char16_t* begin = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = begin + text.size();
    const char16_t* upper = begin;
    // Finds the first capital letter; everything before it is already lower case and needs no
    // second look.
    for (; upper != end; ++upper) {
        if (*upper >= 0x100)
            return text.toLower();
        if (isUpper(*upper))
            break;
    }
    if (upper == end)
        return text;
    // The rest is checked before anything is copied, so a wider character near the end leaves no
    // half-converted text behind.
    for (const char16_t* rest = upper; rest != end; ++rest)
        if (*rest >= 0x100)
            return text.toLower();
    QString lowered = text;
    // Calling data() detaches the copy, so the caller's string stays unchanged. Positions are
    // counted as indexes from here on, because upper still points into the old buffer.
    char16_t* out = reinterpret_cast<char16_t*>(lowered.data());
    // Adding 0x20 turns A (0x41) into a (0x61) and À (0xC0) into à (0xE0). The multiplication sign
    // 0xD7 is excluded because it would become the division sign 0xF7.
    for (qsizetype i = upper - begin; i < lowered.size(); ++i)
        if (isUpper(out[i]))
            out[i] = char16_t(out[i] + 0x20);
    return lowered;
}

int TextHelpers::compareLiteral(const QString& a, const QString& b) {
    const QString left = canonicalText(a);
    const QString right = canonicalText(b);
    // The last argument asks for code point order. By plain UTF-16 units, a character stored as a
    // surrogate pair would sort before one at U+FF5E, although its code point is higher.
    const int32_t result =
        u_strCompare(utf16(left), int32_t(left.size()), utf16(right), int32_t(right.size()), true);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Callers that use compareNumericCanonical directly must pass both texts through canonicalText
// themselves, since it compares the code points as they stand.
int TextHelpers::compareNumeric(const QString& a, const QString& b) {
    return compareNumericCanonical(canonicalText(a), canonicalText(b));
}

// Digit runs compare as numbers and all else by code point. "Book 9" comes before "Book 10"
// because one digit is fewer than two, and "007" equals "7", so a zero result does not mean
// identical texts.
int TextHelpers::compareNumericCanonical(const QString& left, const QString& right) {
    // Sorting calls this a great many times, so it reads both texts in place and allocates nothing.
    const auto skipZeros = [](const QString& s, qsizetype& k) {
        while (k < s.size()) {
            qsizetype next = k;
            const char32_t c = nextCodePoint(s, next);
            if (!u_isdigit(UChar32(c)) || u_charDigitValue(UChar32(c)) != 0)
                return;
            k = next;
        }
    };
    // Adds to length, which must start at zero, and counts digits rather than UTF-16 units, since
    // some digits take two units.
    const auto runEnd = [](const QString& s, qsizetype k, int& length) {
        while (k < s.size()) {
            qsizetype next = k;
            if (!u_isdigit(UChar32(nextCodePoint(s, next))))
                break;
            ++length;
            k = next;
        }
        return k;
    };
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        // The positions after the characters are kept apart, because the digit branch has to start
        // again from the first digit of each run.
        qsizetype ni = i;
        qsizetype nj = j;
        const char32_t x = nextCodePoint(left, ni);
        const char32_t y = nextCodePoint(right, nj);
        if (u_isdigit(UChar32(x)) && u_isdigit(UChar32(y))) {
            // Compare the two digit runs by value: skip leading zeros, then the longer run is larger,
            // then the first differing digit decides.
            skipZeros(left, i);
            skipZeros(right, j);
            int lengthLeft = 0;
            int lengthRight = 0;
            const qsizetype endLeft = runEnd(left, i, lengthLeft);
            const qsizetype endRight = runEnd(right, j, lengthRight);
            // With leading zeros gone, more digits mean a larger number whatever their values. A
            // run of zeros only has length 0 and so is below any other number.
            if (lengthLeft != lengthRight)
                return lengthLeft < lengthRight ? -1 : 1;
            // Both runs have the same number of digits here, so the left end bounds the right side
            // as well. Digits compare by value, even across scripts.
            while (i < endLeft) {
                const int dx = u_charDigitValue(UChar32(nextCodePoint(left, i)));
                const int dy = u_charDigitValue(UChar32(nextCodePoint(right, j)));
                if (dx != dy)
                    return dx < dy ? -1 : 1;
            }
            i = endLeft;
            j = endRight;
            continue;
        }
        if (x != y)
            return x < y ? -1 : 1;
        i = ni;
        j = nj;
    }
    // One text ran out with no difference found, so the one with characters left is larger: "Vol"
    // comes before "Vol 2".
    if (i < left.size())
        return 1;
    if (j < right.size())
        return -1;
    return 0;
}

} // namespace shelvara

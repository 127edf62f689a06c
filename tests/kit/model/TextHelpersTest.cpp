#include "kit/model/TextHelpers.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace shelvara;

namespace {
QString u8(const char* text) {
    return QString::fromUtf8(text);
}
} // namespace

TEST(TextHelpers, TrimsTabsAndSpaceSeparatorsButNotLineBreaks) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"  Fantasy\t", "Fantasy"},
        {"\u00A0\u2003\u3000Anna\u202F", "Anna"}, // no-break, em, ideographic, narrow no-break spaces
        {"\nAnna\n", "\nAnna\n"},                 // line breaks stay
        {" a b ", "a b"},
        {"   ", ""},
        {"", ""},
        {"\u200BX", "\u200BX"}, // zero-width space is not a space separator
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextHelpers::trimmed(u8(c.input)), u8(c.expected)) << c.input;
    EXPECT_EQ(TextHelpers::trimmed(std::optional<QString>()), std::nullopt);
    // A character outside the basic plane is handled whole.
    EXPECT_EQ(TextHelpers::trimmed(u8(" \U0001F4DA ")), u8("\U0001F4DA"));
}

TEST(TextHelpers, TrimsWhitespaceAndNewlines) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"\n\t Dune \r\n", "Dune"},
        {"\u2028\u0085Anna\u2029\u000B\u000C", "Anna"}, // line and paragraph separators, NEL, VT, FF
        {"a\nb", "a\nb"},                                // inner line breaks stay
        {" \n \n ", ""},
        {"\u200BX\n", "\u200BX"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextHelpers::trimmedWhitespaceAndNewlines(u8(c.input)), u8(c.expected)) << c.input;
    EXPECT_EQ(TextHelpers::trimmedWhitespaceAndNewlines(std::optional<QString>()), std::nullopt);
    EXPECT_EQ(TextHelpers::trimmedWhitespaceAndNewlines(std::optional<QString>(u8("\n"))), QString());
}

TEST(TextHelpers, UrlEncoding) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"a b&c", "a%20b%26c"},
        {"\u00E9", "%C3%A9"},
        {"a-b_c.d~e", "a-b_c.d~e"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        // Characters that are never safe in a URL are escaped too, control characters included.
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"a\tb\nc\x7F", "a%09b%0Ac%7F"},
        {"\U0001F4DA", "%F0%9F%93%9A"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextHelpers::urlEncoding(u8(c.input)), QString::fromLatin1(c.expected)) << c.input;
}

TEST(TextHelpers, IsHtml) {
    struct Case {
        const char* input;
        bool expected;
    };
    const Case cases[] = {
        {"<p>text</p>", true},        {"x <b y>", true}, {"<P>", false}, {"a < b", false},
        {"a <b and no close", false}, {"<a\n>", true},   {"", false},    {"<1>", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextHelpers::isHtml(u8(c.input)), c.expected) << c.input;
}

TEST(TextHelpers, IsHtmlLooksOnlyAtABoundedPrefix) {
    // Many tag openings without a closing bracket would make the pattern quadratic over the whole text.
    QString hostile;
    for (int i = 0; i < 200'000; ++i)
        hostile += QStringLiteral("<a");
    hostile += QLatin1Char('>'); // beyond the prefix: not seen
    EXPECT_FALSE(TextHelpers::isHtml(hostile));
    EXPECT_TRUE(TextHelpers::isHtml(hostile.right(TextHelpers::htmlScanLimit)));
    // A tag within the prefix is still found in a huge text.
    EXPECT_TRUE(TextHelpers::isHtml(QStringLiteral("<b>bold</b>") + QString(1'000'000, QLatin1Char('x'))));
    // The prefix never ends in half a surrogate pair.
    QString emoji = QString(TextHelpers::htmlScanLimit - 1, QLatin1Char('x')) + u8("\U0001F4DA<p>");
    EXPECT_FALSE(TextHelpers::isHtml(emoji));
}

TEST(TextHelpers, IsIsbn) {
    struct Case {
        const char* input;
        bool expected;
    };
    const Case cases[] = {
        {"9781234567897", true},    {"9791234567896", true},
        {"ISBN: 123456789x", true}, {"ISBN 1234567890", true},
        {"ISBN:1234567890", true},  {"Book 1234567890 here", true},
        {"123456789X", false},    // upper-case X is not accepted
        {"12345678901", false},   // eleven digits
        {"9771234567897", false}, // thirteen digits must start 978 or 979
        {"123456789", false},       {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextHelpers::isIsbn(u8(c.input)), c.expected) << c.input;
}

TEST(TextHelpers, HtmlToText) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"<p>Hello <b>world</b></p>", "Hello world"},
        {"<p>One</p><p>Two</p>", "One\nTwo"},
        {"Line<br>break", "Line\nbreak"},
        {"Fish &amp; chips &lt;3 &eacute;t&#233; &#x41;", "Fish & chips <3 \u00E9t\u00E9 A"},
        {"<script>alert(1)</script><style>p{}</style>Visible", "Visible"},
        {"  spaced\n\n   out  ", "spaced out"},
        {"<ul><li>a</li><li>b</li></ul>", "\u2022 a\n\u2022 b"},
        {"plain text", "plain text"},
        {"", ""},
        {"<pre>  keep\n  this</pre>", "  keep\n  this"},
    };
    for (const Case& c : cases) {
        const auto converted = TextHelpers::htmlToAttributedString(u8(c.input));
        ASSERT_TRUE(converted.has_value()) << c.input;
        EXPECT_EQ(*converted, u8(c.expected)) << c.input;
        EXPECT_EQ(TextHelpers::htmlToString(u8(c.input)), u8(c.expected));
    }
    // A text that cannot be turned into UTF-8 without loss fails.
    const QString broken = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    EXPECT_EQ(TextHelpers::htmlToAttributedString(broken), std::nullopt);
    EXPECT_EQ(TextHelpers::htmlToString(broken), QString());
}

TEST(TextHelpers, HtmlToTextLoadsNoExternalResources) {
    // External entities and DTDs are never fetched: the reference stays unexpanded text, nothing is read.
    const QString html = u8("<!DOCTYPE html SYSTEM \"file:///etc/passwd\"><p>&xxe; ok</p>"
                            "<img src=\"file:///etc/passwd\"><iframe src=\"http://127.0.0.1:1/\"></iframe>");
    const auto converted = TextHelpers::htmlToAttributedString(html);
    ASSERT_TRUE(converted.has_value());
    EXPECT_FALSE(converted->contains(QStringLiteral("root:")));
    EXPECT_TRUE(converted->contains(QStringLiteral("ok")));
}

TEST(TextHelpers, Height) {
    const QFont font = QGuiApplication::font();
    const qreal oneLine = TextHelpers::height(QStringLiteral("word"), 1000, font);
    EXPECT_EQ(oneLine, std::ceil(QFontMetricsF(font).height()) + 32);
    EXPECT_EQ(oneLine, std::floor(oneLine)); // a whole number
    const QString paragraph = QStringLiteral("word ").repeated(100);
    EXPECT_GT(TextHelpers::height(paragraph, 100, font), TextHelpers::height(paragraph, 1000, font));
}

TEST(TextHelpers, LowercasedAgreesWithUnicodeRules) {
    // The Latin-1 shortcut must give what the full rules give, also when other text follows upper case.
    const char* cases[] = {"",
                           "already lower 12",
                           "The Name of the Wind",
                           "ABC",
                           "Z@[`{",
                           "\u00DCber Stadt",
                           "Gr\u00FCNE \u00C4pfel",
                           "Stra\u00DFE",
                           "\u0130stanbul",
                           "ABC \u039F\u0394\u03A5",
                           "\u00C0\u00D6\u00D7\u00D8\u00DE\u00DF\u00B5\u00FF\u00BF",
                           "\u00C9COLE \u0152UVRE"};
    for (const char* input : cases)
        EXPECT_EQ(TextHelpers::lowercased(u8(input)), u8(input).toLower()) << input;
}

TEST(TextHelpers, LiteralAndNumericComparison) {
    EXPECT_LT(TextHelpers::compareNumeric(QStringLiteral("tag 2"), QStringLiteral("tag 10")), 0);
    EXPECT_GT(TextHelpers::compareLiteral(QStringLiteral("tag 2"), QStringLiteral("tag 10")), 0);
    EXPECT_EQ(TextHelpers::compareNumeric(QStringLiteral("tag 002"), QStringLiteral("tag 2")), 0);
    EXPECT_LT(TextHelpers::compareNumeric(QStringLiteral("a9z"), QStringLiteral("a10a")), 0);
    EXPECT_LT(TextHelpers::compareNumeric(QStringLiteral("alpha"), QStringLiteral("tag 2")), 0);
    EXPECT_LT(TextHelpers::compareNumeric(QStringLiteral("tag"), QStringLiteral("tag 1")), 0);
    EXPECT_LT(TextHelpers::compareNumeric(QStringLiteral("99999999999999999999998"),
                                          QStringLiteral("99999999999999999999999")),
              0);
    EXPECT_LT(TextHelpers::compareLiteral(QStringLiteral("A"), QStringLiteral("b")), 0);
    EXPECT_GT(TextHelpers::compareLiteral(QStringLiteral("b"), QStringLiteral("a")), 0);
    EXPECT_EQ(TextHelpers::compareLiteral(u8("\u00E9"), u8("e\u0301")), 0);
    // Code point order: a character beyond the basic plane sorts after U+FFFD.
    EXPECT_LT(TextHelpers::compareLiteral(u8("\uFFFD"), u8("\U0001F4DA")), 0);
}

TEST(TextHelpers, HtmlToTextSurvivesMalformedInput) {
    const QString deep = QStringLiteral("<div>").repeated(100'000) + QStringLiteral("deep");
    const QStringList inputs = {QStringLiteral("<<<>>>"),          QStringLiteral("<!--"),
                                QStringLiteral("&#0;&#xD800;x"),   QStringLiteral("<p><b><i>unclosed"),
                                QStringLiteral("</p></div>stray"), deep};
    for (const QString& input : inputs)
        EXPECT_FALSE(TextHelpers::htmlToString(input).contains(QStringLiteral("<div")))
            << input.left(40).toStdString();
    // Nesting beyond the parser's depth limit is cut off, not followed into a stack overflow.
    const QString fromDeep = TextHelpers::htmlToString(deep);
    EXPECT_TRUE(fromDeep.isEmpty() || fromDeep == QStringLiteral("deep"));
    EXPECT_EQ(TextHelpers::htmlToString(QStringLiteral("<p><b><i>unclosed")), QStringLiteral("unclosed"));
}

/*
 * Feeds byte strings to XmlDocument::parse and checks either the element tree that comes back or
 * the refusal. A successful parse is walked from root() through children() to text() and
 * attribute(), and absent text or attributes come back as std::nullopt. Hostile entity
 * declarations may be refused or parsed, as long as nothing gets expanded, while malformed input
 * must be refused with notWellFormed.
 */
#include "platform/net/XmlDocument.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(XmlDocument, ReadsTextAttributesAndChildrenByTheMappingRules) {
    const auto document = XmlDocument::parse(QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<GoodreadsResponse>
  <book>
    <title>
      Sea Glass &amp; Salt
      second line
    </title>
    <description><![CDATA[<b>Bold</b> words]]> and more</description>
    <id type="integer">42</id>
    <empty>   </empty>
    <author><name>A</name></author>
    <author><name>B</name></author>
    <note>caf&#233;</note>
  </book>
</GoodreadsResponse>)"));
    ASSERT_TRUE(document) << document.error().description().toStdString();
    const XmlElement root = document->root();
    EXPECT_EQ(root.name(), QStringLiteral("GoodreadsResponse"));
    // On an empty list value(0) yields a default-constructed element instead of reading out of
    // range, so a missing book fails the null check below rather than crashing.
    const XmlElement book = root.children(QStringLiteral("book")).value(0);
    ASSERT_FALSE(book.isNull());
    EXPECT_TRUE(book.hasChildElements());
    const XmlElement title = book.children(QStringLiteral("title")).value(0);
    // Outer whitespace is trimmed and the entity decoded, but the inner line break and the six
    // spaces of indentation after it stay.
    EXPECT_EQ(title.text(), QStringLiteral("Sea Glass & Salt\n      second line"));
    EXPECT_FALSE(title.hasAttributes());
    EXPECT_FALSE(title.hasChildElements());
    EXPECT_EQ(book.children(QStringLiteral("description")).value(0).text(),
              QStringLiteral("<b>Bold</b> words and more"));
    const XmlElement id = book.children(QStringLiteral("id")).value(0);
    EXPECT_TRUE(id.hasAttributes());
    EXPECT_EQ(id.attribute(QStringLiteral("type")), QStringLiteral("integer"));
    EXPECT_EQ(id.attribute(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(id.text(), QStringLiteral("42"));
    // Text made of spaces alone counts as no text: the result is nullopt, not an empty string.
    EXPECT_EQ(book.children(QStringLiteral("empty")).value(0).text(), std::nullopt);
    const auto authors = book.children(QStringLiteral("author"));
    ASSERT_EQ(authors.size(), 2);
    EXPECT_EQ(authors[1].children(QStringLiteral("name")).value(0).text(), QStringLiteral("B"));
    EXPECT_EQ(book.children(QStringLiteral("note")).value(0).text(), QStringLiteral("café"));
    EXPECT_TRUE(book.children(QStringLiteral("nothing")).isEmpty());
    EXPECT_EQ(XmlElement().text(), std::nullopt);
}

TEST(XmlDocument, NeverExpandsDeclaredEntities) {
    // The classic entity bomb: expanded, it would need gigabytes.
    QByteArray bomb = R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">)";
    bomb += R"(<!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">)";
    // Each level names the previous one ten times. Level 1 holds 10 copies of "lol", level 2 holds
    // 100, and level 9 would hold 10^9, about three billion characters.
    for (int level = 2; level <= 9; ++level)
        bomb += QStringLiteral(R"(<!ENTITY lol%1 "%2">)")
                    .arg(level)
                    .arg(QStringLiteral("&lol%1;").arg(level - 1).repeated(10))
                    .toUtf8();
    bomb += "]><lolz>&lol9;</lolz>";
    const auto document = XmlDocument::parse(bomb);
    // Both outcomes pass: the parser may refuse the document, or accept it with the reference left
    // unexpanded. Two adjacent copies of "lol" would prove expansion.
    if (document) {
        const auto text = document->root().text();
        EXPECT_LT(text.value_or(QString()).size(), 100);
        EXPECT_FALSE(text.value_or(QString()).contains(QStringLiteral("lollol")));
    }
    // An external entity is never fetched or read.
    const auto external =
        XmlDocument::parse(QByteArray(R"(<!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/passwd">]><r>&x;</r>)"));
    if (external) {
        EXPECT_FALSE(external->root().text().value_or(QString()).contains(QStringLiteral("root:")));
    }
}

TEST(XmlDocument, RejectsTextThatIsNotWellFormed) {
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"plain text", QByteArray("not xml at all")},
        {"json", QByteArray(R"({"items": []})")},
        {"unclosed", QByteArray("<a><b>text</b>")},
        {"mismatched", QByteArray("<a><b>text</a></b>")},
        {"truncated", QByteArray(R"(<GoodreadsResponse><search><results><work><id type="int)")},
        {"two roots", QByteArray("<a/><b/>")},
        {"text before root", QByteArray("junk<a/>")},
        {"text after root", QByteArray("<a/>trailing")},
        {"unquoted attribute", QByteArray("<a type=int>1</a>")},
        {"html page", QByteArray("<html><body><p>Not found<br></body></html>")},
    };
    for (const auto& [name, text] : cases) {
        const auto document = XmlDocument::parse(text);
        ASSERT_FALSE(document) << name;
        // The error kind is checked too, so a refusal for some other reason does not pass.
        EXPECT_TRUE(document.error().is(XmlDocumentError::notWellFormed)) << name;
    }
}

#include "app/shell/BookLink.h"
#include "app/shell/AppLauncher.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace shelvara;

namespace {

// One row of the link table: a link with either the identifier it must yield or the kind of error
// that refuses it.
struct LinkCase {
    const char* link;
    std::optional<const char*> id; // absent: refused
    // Must be set whenever id is absent, because the loop dereferences it without a check.
    std::optional<BookLinkError> error = std::nullopt;
};

} // namespace

TEST(BookLink, ReadsOnlyWellFormedBookLinks) {
    const LinkCase cases[] = {
        {"shelvara://book?id=ABC", "ABC"},
        {"shelvara://book/?id=ABC", "ABC"},
        {"shelvara://book?id=0f8fad5b-d9cb-469f-a165-70867728950e", "0f8fad5b-d9cb-469f-a165-70867728950e"},
        {"shelvara://book?id=9780306406157", "9780306406157"},
        {"shelvara://book?id=A%20B%26C", "A B&C"}, // decoded once
        // Another scheme is not ours.
        {"http://book?id=ABC", std::nullopt, BookLinkError::wrongScheme},
        {"file:///book?id=ABC", std::nullopt, BookLinkError::wrongScheme},
        // No identifier, or an empty one.
        {"shelvara://book", std::nullopt, BookLinkError::missingId},
        {"shelvara://book?", std::nullopt, BookLinkError::missingId},
        {"shelvara://book?id=", std::nullopt, BookLinkError::invalidId},
        {"shelvara://book?id=%20%20", std::nullopt, BookLinkError::invalidId},
        {"shelvara://book?id=A%0AB", std::nullopt, BookLinkError::invalidId},
        {"shelvara://book?ID=ABC", std::nullopt, BookLinkError::missingId},
        // Anything besides the one identifier.
        {"shelvara://book?x=1?id=ABC", std::nullopt, BookLinkError::missingId},
        {"shelvara://book?id=A&b=C", std::nullopt, BookLinkError::unexpectedPart},
        {"shelvara://book?id=A&id=B", std::nullopt, BookLinkError::unexpectedPart},
        {"shelvara://book/other?id=ABC", std::nullopt, BookLinkError::unexpectedPart},
        {"shelvara://book?id=ABC#top", std::nullopt, BookLinkError::unexpectedPart},
        // The host is exactly "book".
        {"shelvara://books?id=ABC", std::nullopt, BookLinkError::wrongHost},
        {"shelvara://BOOK?id=ABC", std::nullopt, BookLinkError::wrongHost},
        {"shelvara://user@book?id=ABC", std::nullopt, BookLinkError::wrongHost},
        {"shelvara://book:80?id=ABC", std::nullopt, BookLinkError::wrongHost},
        {"shelvara:book?id=ABC", std::nullopt, BookLinkError::wrongHost},
        // Not a link at all.
        {"", std::nullopt, BookLinkError::notALink},
        {"shelvara://bo ok?id=ABC", std::nullopt, BookLinkError::notALink},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.link);
        const auto result = BookLink::bookId(QString::fromUtf8(entry.link));
        if (entry.id) {
            // The streamed text is evaluated only when the assertion fails, so error() is read
            // only if there is no value; the other branch relies on the same rule the other way
            // round.
            ASSERT_TRUE(result.has_value()) << result.error().message().toStdString();
            EXPECT_EQ(*result, QString::fromUtf8(*entry.id));
        } else {
            ASSERT_FALSE(result.has_value()) << result->toStdString();
            EXPECT_TRUE(result.error().is(*entry.error)) << result.error().message().toStdString();
            EXPECT_FALSE(result.error().message().isEmpty());
        }
    }
}

// An identifier of 256 characters passes and one of 300 does not, so the limit lies between them.
// Only refusal is checked here, not which error is given.
TEST(BookLink, RefusesOverlongLinksAndIdentifiers) {
    EXPECT_FALSE(BookLink::bookId(QStringLiteral("shelvara://book?id=") + QString(300, u'a')).has_value());
    EXPECT_FALSE(BookLink::bookId(QStringLiteral("shelvara://book?id=") + QString(5000, u'a')).has_value());
    EXPECT_TRUE(BookLink::bookId(QStringLiteral("shelvara://book?id=") + QString(256, u'a')).has_value());
}

// The second identifier holds the characters that structure a link. Unless url() escapes them, "&"
// would begin another query item, "#" would begin a fragment and "%" would be taken for an escape;
// the "+" must not come back as a space.
TEST(BookLink, TheLinkOfAnIdentifierReadsBackToIt) {
    for (const QString& id :
         {QStringLiteral("ABC"), QStringLiteral("A B&C=D?E#F/G%H+I"), QStringLiteral("Ünïcödé-本"),
          QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")}) {
        const QUrl url = BookLink::url(id);
        // A refusal becomes an empty string, which equals none of the identifiers, so it shows up
        // as a mismatch and the loop goes on.
        EXPECT_EQ(BookLink::bookId(url).value_or(QString()), id) << url.toString().toStdString();
        EXPECT_EQ(BookLink::bookId(url.toString(QUrl::FullyEncoded)).value_or(QString()), id);
    }
}

TEST(AppLauncher, ReadsTheArrangementAndSortsLinksFromOtherArguments) {
    // The first argument is the program's name and is not sorted. The stray word between the links
    // must neither stop the parsing nor disturb their order.
    auto options = AppLauncher::parseArguments(
        {QStringLiteral("shelvara"), QStringLiteral("--tab-bar"), QStringLiteral("shelvara://book?id=1"),
         QStringLiteral("junk"), QStringLiteral("shelvara://book?id=2")});
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->arrangement, SceneDelegate::Arrangement::tabBar);
    EXPECT_EQ(options->links,
              (QStringList{QStringLiteral("shelvara://book?id=1"), QStringLiteral("shelvara://book?id=2")}));
    ASSERT_EQ(options->ignored.size(), 1);
    EXPECT_TRUE(options->ignored.first().startsWith(QStringLiteral("junk: ")));

    auto plain = AppLauncher::parseArguments({QStringLiteral("shelvara")});
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->arrangement, SceneDelegate::Arrangement::sidebar);
    EXPECT_TRUE(plain->links.isEmpty());

    // After "--" everything is a link, even what looks like an option.
    auto separated = AppLauncher::parseArguments(
        {QStringLiteral("shelvara"), QStringLiteral("--"), QStringLiteral("--tab-bar")});
    ASSERT_TRUE(separated.has_value());
    // Read as a link, "--tab-bar" is not a valid one, so it ends up among the ignored and leaves
    // the arrangement at its default.
    EXPECT_EQ(separated->arrangement, SceneDelegate::Arrangement::sidebar);
    EXPECT_EQ(separated->ignored.size(), 1);

    // An unknown option fails the whole parse, whereas a stray word is only set aside.
    auto unknown = AppLauncher::parseArguments({QStringLiteral("shelvara"), QStringLiteral("--evil=1")});
    ASSERT_FALSE(unknown.has_value());
    EXPECT_TRUE(unknown.error().message().contains(QStringLiteral("--evil=1")));
}

TEST(AppLauncher, PassesOverTheToolkitsOwnOptions) {
    // Qt's options come in three shapes here: "-platform" takes the next argument,
    // "--style=Fusion" carries its value and "-reverse" has none. "--tab-bar" must still count
    // after "-reverse", while "-stylesheet" swallows the link behind it.
    auto options = AppLauncher::parseArguments(
        {QStringLiteral("shelvara"), QStringLiteral("-platform"), QStringLiteral("offscreen"),
         QStringLiteral("--style=Fusion"), QStringLiteral("-reverse"), QStringLiteral("--tab-bar"),
         QStringLiteral("-stylesheet"), QStringLiteral("shelvara://book?id=1")});
    ASSERT_TRUE(options.has_value()) << options.error().message().toStdString();
    EXPECT_EQ(options->arrangement, SceneDelegate::Arrangement::tabBar);
    // The value of an option is not read as a link.
    EXPECT_TRUE(options->links.isEmpty());
    EXPECT_TRUE(options->ignored.isEmpty());
    // Toolkit options match by their whole name: "-platformx" merely begins like "-platform" and
    // is refused as unknown.
    EXPECT_FALSE(AppLauncher::parseArguments({QStringLiteral("shelvara"), QStringLiteral("-platformx")}));
    EXPECT_FALSE(AppLauncher::parseArguments({QStringLiteral("shelvara"), QStringLiteral("--styles=x")}));
}

TEST(AppLauncher, AnswersHelpVersionAndArgumentErrorsWithoutADisplay) {
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* out;
        const char* err;
    };
    // An argument error wins over a request for help, so "-h --bogus" exits with 2. In the fourth
    // row "xcb" is consumed as the platform's value and "-v" is still answered.
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, "Usage: shelvara", ""},
        {{QStringLiteral("-h"), QStringLiteral("--bogus")}, 2, "", "Unknown option: --bogus"},
        {{QStringLiteral("--version")}, 0, "Shelvara ", ""},
        {{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-v")}, 0, "Shelvara ", ""},
        {{QStringLiteral("--bogus")}, 2, "", "Unknown option: --bogus"},
    };
    // With no display to connect to, a Qt GUI application on X11 or Wayland aborts at
    // construction, so a normal exit shows that the answer came before that.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(name));
    for (const Case& c : cases) {
        const std::string label = c.arguments.join(u' ').toStdString();
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(SHELVARA_PROGRAM), c.arguments);
        // This is also false when the program could not be started, and the assertion then ends
        // the test before any exit status is read.
        ASSERT_TRUE(program.waitForFinished(30000)) << label;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << label;
        EXPECT_EQ(program.exitCode(), c.exitCode) << label;
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_TRUE(out.contains(QLatin1String(c.out))) << label << ": " << out.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.err))) << label << ": " << err.toStdString();
        // Text on standard error, such as a toolkit warning, fails a row that should succeed, even
        // if the expected output is there.
        if (c.exitCode == 0) {
            EXPECT_TRUE(err.isEmpty()) << label << ": " << err.toStdString();
        }
    }
}

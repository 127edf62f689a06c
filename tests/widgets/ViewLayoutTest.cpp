/*
 * Checks what the book and quote widgets show by asking view values for their body() and comparing
 * the returned fields, so layout rules are tested without comparing pixels. Helpers build a sample
 * book and unwrap the variant that the size-dependent view returns. The tests go from whole
 * layouts down to the head, the symbols row, the pages row, the progress ring and the quote. Text
 * is also laid out at given widths and heights to check shrinking and cutting. The last test
 * renders complete entries and saves them as PNG files, checking their dimensions but not their
 * look.
 */
#include "support/TestEnvironment.h"
#include "widgets/BookProgressWidgetEntryView.h"
#include "widgets/BookQuoteWidgetEntryView.h"
#include "widgets/ProgressBar.h"
#include "widgets/WidgetColors.h"
#include "widgets/WidgetRenderer.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace shelvara;

namespace {

// The page count is the one thing callers choose, and nullopt means it is unknown. The 120 pages
// read stay set even then, so a missing pages row can be put down to the missing count alone.
BookViewModel sampleBook(std::optional<int> pages) {
    BookViewModel book;
    book.id = u"B1"_qs;
    book.title = u"The Left Hand of Darkness"_qs;
    book.authors = u"Ursula K. Le Guin"_qs;
    book.state = BookState::library;
    book.readStatus = ReadStatus::reading;
    book.pages = pages;
    book.readPages = 120;
    book.rating = 4;
    QImage cover(90, 120, QImage::Format_RGB32);
    cover.fill(QColor(40, 60, 140));
    book.image = cover;
    return book;
}

// std::get throws std::bad_variant_access if the small size yields another layout, so a wrong
// choice ends the test with an exception.
BookViewSmall smallLayout(const BookViewModel& book) {
    return std::get<BookViewSmall>(BookProgressView{book, ViewSize::small}.body());
}

// Two body() calls are needed: the first picks the layout for the size, the second unfolds that
// layout into its rows.
BookViewMedium::Body mediumLayout(const BookViewModel& book, ViewSize size = ViewSize::medium) {
    return std::get<BookViewMedium>(BookProgressView{book, size}.body()).body();
}

// Reduces a symbol to its name but keeps "no symbol" as nullopt, so one comparison covers both a
// wrong name and a symbol that is wrongly present or missing.
std::optional<QString> symbolName(const std::optional<StatusSymbol>& symbol) {
    return symbol ? std::optional<QString>(symbol->name) : std::nullopt;
}

} // namespace

TEST(ProgressLayout, EachSizeShowsItsElements) {
    // Small: the head in caption styles and either the pages row or the symbols row, never both.
    const auto small = smallLayout(sampleBook(350)).body();
    EXPECT_EQ(small.header.titleFont, TextStyle::caption);
    EXPECT_EQ(small.header.authorFont, TextStyle::caption2);
    EXPECT_EQ(small.headerBottomPadding, 8);
    // ASSERT rather than EXPECT, because the next check dereferences the optional and must not run
    // when it is empty.
    ASSERT_TRUE(small.pages.has_value());
    EXPECT_EQ(small.pages->style, TextStyle::footnote);
    EXPECT_FALSE(small.info.has_value());

    // Same book except for the page count, which shows that the count alone decides between the
    // two rows.
    const auto smallWithoutPages = smallLayout(sampleBook(std::nullopt)).body();
    EXPECT_FALSE(smallWithoutPages.pages.has_value());
    EXPECT_TRUE(smallWithoutPages.info.has_value());

    // Medium: the head in body and caption, the symbols row always, the pages row with a page count.
    const auto medium = mediumLayout(sampleBook(350));
    EXPECT_EQ(medium.header.titleFont, TextStyle::body);
    EXPECT_EQ(medium.header.authorFont, TextStyle::caption);
    ASSERT_TRUE(medium.pages.has_value());
    EXPECT_EQ(medium.pages->style, TextStyle::subheadline);
    EXPECT_FALSE(mediumLayout(sampleBook(std::nullopt)).pages.has_value());

    // Large draws the medium layout.
    EXPECT_TRUE(
        std::holds_alternative<BookViewMedium>(BookProgressView{sampleBook(350), ViewSize::large}.body()));

    // The entry view picks the size from the family.
    BookProgressEntry entry{QDateTime(), sampleBook(350), std::nullopt};
    // The chosen size is enough to check here, since what a size displays is covered by the checks
    // above.
    EXPECT_EQ(BookProgressWidgetEntryView({entry, WidgetFamily::systemSmall}).body().size, ViewSize::small);
    EXPECT_EQ(BookProgressWidgetEntryView({entry, WidgetFamily::systemMedium}).body().size, ViewSize::medium);
}

TEST(ProgressLayout, TheHeadShowsTheCoverAndAuthorsOnlyWhenThereAreAny) {
    BookViewModel book = sampleBook(350);
    auto head = BookHeaderView{book, TextStyle::body, TextStyle::caption}.body();
    // A cover and authors are both set in the sample, so this first half covers the full head; the
    // second half removes both and builds the head again.
    EXPECT_TRUE(head.image.has_value());
    EXPECT_EQ(head.title.text, book.title);
    EXPECT_EQ(head.title.maxLines, 3);
    EXPECT_EQ(head.title.lineSpacing, -2);
    ASSERT_TRUE(head.authors.has_value());
    EXPECT_EQ(head.authors->maxLines, 2);

    book.image.reset();
    book.authors.reset();
    head = BookHeaderView{book, TextStyle::body, TextStyle::caption}.body();
    EXPECT_FALSE(head.image.has_value());
    EXPECT_FALSE(head.authors.has_value());
    // Without a cover, the text takes the whole width.
    EXPECT_LE((BookHeaderView{book, TextStyle::body, TextStyle::caption}.size(300).width()), 300);

    // A long title keeps to three lines and ends with an ellipsis.
    WidgetText title = head.title;
    // This makes 248 characters. Three lines of 120 units would leave less than 1.5 units for a
    // character, so the text has to be cut whatever font is in use. The limit of three lines comes
    // along with the copied title.
    title.text = QString(u"A very long title that goes on "_qs).repeated(8);
    const auto set = title.layout(120);
    EXPECT_EQ(set.lines.size(), 3u);
    EXPECT_TRUE(set.truncated);
    EXPECT_TRUE(set.lines.back().text.endsWith(QChar(0x2026)));
    // Text widths are fractional, so half a unit above the 120 allowed is tolerated.
    for (const auto& line : set.lines)
        EXPECT_LE(line.width, 120.5);
}

TEST(ProgressLayout, TheSymbolsRowShowsListStatusAndRating) {
    struct StateCase {
        BookState state;
        std::optional<QString> symbol;
    };
    // The third case has neither list, and there the view must give no symbol instead of a blank
    // one.
    for (const StateCase& entry :
         {StateCase{BookState::library, u"book.fill"_qs}, StateCase{BookState::wishlist, u"bookmark.fill"_qs},
          StateCase{BookState::none, std::nullopt}})
        EXPECT_EQ(symbolName(BookStateView{entry.state}.body()), entry.symbol);
    EXPECT_EQ(BookStateView{BookState::library}.body()->color, WidgetColors::orange());
    EXPECT_EQ(BookStateView{BookState::wishlist}.body()->color, WidgetColors::red());

    struct StatusCase {
        ReadStatus status;
        std::optional<QString> symbol;
        QColor color;
    };
    // The invalid QColor for the to-read status is a filler: that case has no symbol, so its color
    // is not compared.
    for (const StatusCase& entry :
         {StatusCase{ReadStatus::read, u"checkmark.circle.fill"_qs, WidgetColors::green()},
          StatusCase{ReadStatus::reading, u"eyeglasses"_qs, WidgetColors::white()},
          StatusCase{ReadStatus::toRead, std::nullopt, QColor()}}) {
        const auto symbol = BookReadStatusView{entry.status}.body();
        EXPECT_EQ(symbolName(symbol), entry.symbol);
        // A missing symbol has already been reported by the name check, and this guard keeps the
        // color check from dereferencing it.
        if (symbol) {
            EXPECT_EQ(symbol->color, entry.color);
        }
    }

    struct RatingCase {
        std::optional<double> rating;
        std::optional<QString> text; // nullopt: no rating view
    };
    // The rating is shown with one decimal, rounded: 3.46 becomes 3.5. The decision to show it
    // uses the unrounded value, so 0.04 still appears, as 0.0, while exactly 0 does not. Negative,
    // missing and NaN ratings also give no view.
    const RatingCase ratings[] = {
        {4, u"4.0"_qs},
        {3.46, u"3.5"_qs},
        {0.04, u"0.0"_qs},
        {0, std::nullopt},
        {-1, std::nullopt},
        {std::nullopt, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const RatingCase& entry : ratings) {
        BookViewModel book = sampleBook(350);
        book.rating = entry.rating;
        const auto row = BookInfoView{book}.body();
        // Both sides must agree on whether there is a rating, or the test stops here. A missing
        // rating is printed as -99 in the failure message.
        ASSERT_EQ(row.rating.has_value(), entry.text.has_value()) << entry.rating.value_or(-99);
        // After the assertion above, a present rating view implies an expected text, so
        // dereferencing entry.text is valid here.
        if (row.rating) {
            const auto rating = row.rating->body();
            EXPECT_EQ(rating.text.text, *entry.text);
            EXPECT_EQ(rating.text.style, TextStyle::caption);
            EXPECT_EQ(rating.star.name, u"star.fill");
            EXPECT_EQ(rating.star.color, WidgetColors::yellow());
        }
    }

    // To read: no reading-status view at all; neither list nor rating: nothing between the spacers.
    BookViewModel bare = sampleBook(350);
    // Removes all three sources of symbols. The reading status is then absent as a view, whereas
    // the list view still exists and has an empty body.
    bare.state = BookState::none;
    bare.readStatus = ReadStatus::toRead;
    bare.rating.reset();
    const auto empty = BookInfoView{bare}.body();
    EXPECT_FALSE(empty.readStatus.has_value());
    EXPECT_FALSE(empty.state.body().has_value());
    EXPECT_FALSE(empty.rating.has_value());
    // With nothing to draw the row must also claim no height, or it would leave a gap in the
    // layout.
    EXPECT_EQ(BookInfoView{bare}.size().height(), 0);
}

TEST(ProgressLayout, ThePagesRowCountsPagesAndFillsTheRing) {
    BookViewModel book = sampleBook(350);
    auto row = BookPagesRow{book, TextStyle::footnote}.body();
    EXPECT_EQ(row.text.text, u"120 of 350");
    // The ring gets the raw page numbers and works out the share itself, so the text and the ring
    // rest on the same two values.
    EXPECT_EQ(row.bar.value, 120);
    EXPECT_EQ(row.bar.maxValue, 350);
    EXPECT_FALSE(row.bar.showPercentage);
    EXPECT_EQ(row.bar.lineWidth, 4);
    EXPECT_EQ(row.bar.primaryColor, QColor(0, 255, 0));

    // A page count of 0 is known: the row shows it, the ring stays empty.
    book.pages = 0;
    row = BookPagesRow{book, TextStyle::footnote}.body();
    EXPECT_EQ(row.text.text, u"120 of 0");
    // 120 of 0 would be a division by zero; the ring must answer 0 instead of infinity or a full
    // turn.
    EXPECT_EQ(row.bar.fraction(), 0);
    // The small layout chooses its row by whether a count is present, not by whether it is above
    // zero.
    EXPECT_TRUE(smallLayout(book).body().pages.has_value());
}

TEST(ProgressBar, TheFractionAndItsTextStayWithinAFullTurn) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        double maxValue;
        double fraction;
        const char* text;
    };
    // Shares are limited to 0 through 1 and the text is rounded to whole percents: 2 of 3 is 0.667
    // and reads 67%, 5 of 3 is limited to 100%. A maximum of zero or below gives 0. An infinite
    // value also counts as 0 and not as a full ring, because input that is not finite is treated
    // as no progress.
    const Case cases[] = {
        {0, 0, 0, "0%"},        {5, 0, 0, "0%"},    {1, 3, 1.0 / 3, "33%"},  {2, 3, 2.0 / 3, "67%"},
        {42, 100, 0.42, "42%"}, {3, 3, 1, "100%"},  {5, 3, 1, "100%"},       {-1, 10, 0, "0%"},
        {-0.0, 10, 0, "0%"},    {nan, 10, 0, "0%"}, {infinity, 10, 0, "0%"}, {1, infinity, 0, "0%"},
        {10, -5, 0, "0%"},
    };
    for (const Case& entry : cases) {
        const ProgressBar bar{entry.value, entry.maxValue, true, 4, Qt::green};
        // Negative zero compares equal to zero here, so a stray sign would pass this check. The
        // text comparison below is what catches a "-0%".
        EXPECT_DOUBLE_EQ(bar.fraction(), entry.fraction) << entry.value << " of " << entry.maxValue;
        EXPECT_EQ(bar.percentageText(), QString::fromLatin1(entry.text))
            << entry.value << " of " << entry.maxValue;
    }
}

TEST(QuoteLayout, AQuoteOrTheInvitationInTheSameLayoutForEverySize) {
    const QuoteViewModel quoted{u"B1"_qs, u"Dune"_qs, u"Fear is the mind-killer."_qs};
    const QuoteViewModel empty{u"B1"_qs, u"Dune"_qs, u""_qs};
    // nullopt is what marks a book without a quote, and it alone leads to the invitation.
    const QuoteViewModel none{u"B1"_qs, u"Dune"_qs, std::nullopt};
    for (ViewSize size : {ViewSize::medium, ViewSize::large}) {
        EXPECT_TRUE(std::holds_alternative<BookSingleQuoteView>(BookQuoteView{quoted, size}.body().body()));
        // An empty quote is still a quote.
        EXPECT_TRUE(std::holds_alternative<BookSingleQuoteView>(BookQuoteView{empty, size}.body().body()));
        // Two steps again: the first body() gives a view that no longer depends on the size, the
        // second gives the variant with the quote or the invitation.
        EXPECT_TRUE(std::holds_alternative<BookNoQuoteView>(BookQuoteView{none, size}.body().body()));
    }

    const auto single = BookSingleQuoteView{quoted}.body();
    EXPECT_EQ(single.quote.text, u"Fear is the mind-killer.");
    EXPECT_EQ(single.quote.style, TextStyle::title);
    EXPECT_EQ(single.quote.maxLines, 0);
    // Allows the font to go down to half its size, which is where the 28 and 14 pixels in the
    // shrinking test come from.
    EXPECT_EQ(single.quote.minimumScaleFactor, 0.5);
    EXPECT_EQ(single.bookName.text, u"Dune");
    EXPECT_EQ(single.bookName.maxLines, 1);
    EXPECT_EQ(single.bookName.color, WidgetColors::gray());

    const auto invitation = BookNoQuoteView{none}.body();
    EXPECT_EQ(invitation.invitation.text, u"Add a quote");
    EXPECT_EQ(invitation.invitation.style, TextStyle::headline);
    EXPECT_EQ(invitation.bookName.style, TextStyle::footnote);
    EXPECT_TRUE(invitation.invitation.centered && invitation.bookName.centered);

    BookQuoteEntry entry{QDateTime(), quoted, std::nullopt};
    EXPECT_EQ(BookQuoteWidgetEntryView({entry, WidgetFamily::systemLarge}).body().size, ViewSize::large);
    EXPECT_EQ(BookQuoteWidgetEntryView({entry, WidgetFamily::systemMedium}).body().size, ViewSize::medium);
}

TEST(QuoteLayout, TheBarSitsBesideTheQuoteAndTheNameStartsUnderItsFirstLetter) {
    // An origin away from zero exposes frames that forget to add the left or top of the bounds.
    // Here the bar starts at 4 + 12 = 16 and ends at 22, and the quote and the book name both
    // start at 32.
    const QRectF bounds(4, 4, 356, 162);
    for (const QString& text :
         {u"Short."_qs, u""_qs, QString(u"Long quotes shrink before they are cut. "_qs).repeated(12)}) {
        const auto placed = BookSingleQuoteView{QuoteViewModel{u"B"_qs, u"Dune"_qs, text}}.frames(bounds);
        EXPECT_EQ(placed.bar.left(), bounds.left() + 12);
        EXPECT_EQ(placed.bar.width(), 6);
        // QRectF::right() is left plus width, unlike QRect::right(), which is one less, so the gap
        // is exactly 10.
        EXPECT_EQ(placed.quote.left() - placed.bar.right(), 10);
        // The bar takes its height from the quote, so it has to follow when the quote shrinks, and
        // it must stay visible for the shortest text too.
        EXPECT_EQ(placed.bar.height(), placed.quote.height());
        EXPECT_GT(placed.bar.height(), 0);
        EXPECT_EQ(placed.bookName.left(), placed.quote.left());
        EXPECT_GE(placed.quote.top(), bounds.top());
        // The bounds end at 4 + 162 = 166. Even the 480-character quote must leave room for the
        // book name above that edge.
        EXPECT_LE(placed.bookName.bottom(), bounds.bottom());
    }

    // A long quote shrinks down to half its size, then is cut.
    WidgetText quote = BookSingleQuoteView{QuoteViewModel{u"B"_qs, u"Dune"_qs, u"x"_qs}}.body().quote;
    // The one-letter quote just supplies a text with the real style and limits. Its replacement
    // has 120 characters, too many at 28 pixels but few enough to fit before the font reaches 14.
    quote.text = QString(u"Long quotes shrink before they are cut. "_qs).repeated(3);
    const auto shrunk = quote.layout(300, 120);
    EXPECT_LT(shrunk.font.pixelSize(), 28);
    EXPECT_GE(shrunk.font.pixelSize(), 14);
    EXPECT_FALSE(shrunk.truncated);
    // 1600 characters cannot fit into 300 by 120 even at 14 pixels, so the font must stop at its
    // lower limit and the rest must be cut.
    quote.text = QString(u"Long quotes shrink before they are cut. "_qs).repeated(40);
    const auto cut = quote.layout(300, 120);
    EXPECT_EQ(cut.font.pixelSize(), 14);
    EXPECT_TRUE(cut.truncated);
    EXPECT_LE(cut.size.height(), 120);
}

TEST(WidgetViews, PicturesOfTypicalEntries) {
    // Despite its name this book does have a title, a very long one. It lacks the page count, the
    // cover and the authors, so the head has text alone and the symbols row is drawn.
    BookViewModel untitled = sampleBook(std::nullopt);
    untitled.image.reset();
    untitled.authors.reset();
    untitled.title =
        QString(u"A title far too long for three lines of a small widget, cut at the end "_qs).repeated(2);
    untitled.state = BookState::wishlist;
    untitled.readStatus = ReadStatus::read;
    untitled.rating = 3.46;
    // 260 pages read of 200 is a share of 1.3, which the ring limits to a full turn while the text
    // keeps the real numbers.
    BookViewModel overread = sampleBook(200);
    overread.readPages = 260;
    // WidgetEntry takes either kind of entry, so progress and quote pictures share one table. The
    // empty braces leave the date and the last field unset. The name becomes part of the file name
    // and has to be unique, or a later picture would overwrite an earlier one.
    const struct {
        const char* name;
        WidgetEntry entry;
        WidgetFamily family;
    } pictures[] = {
        {"progress-small", BookProgressEntry{{}, sampleBook(350), {}}, WidgetFamily::systemSmall},
        {"progress-small-symbols", BookProgressEntry{{}, sampleBook(std::nullopt), {}},
         WidgetFamily::systemSmall},
        {"progress-small-long-title", BookProgressEntry{{}, untitled, {}}, WidgetFamily::systemSmall},
        {"progress-medium", BookProgressEntry{{}, sampleBook(350), {}}, WidgetFamily::systemMedium},
        {"progress-medium-overread", BookProgressEntry{{}, overread, {}}, WidgetFamily::systemMedium},
        {"progress-medium-long-title", BookProgressEntry{{}, untitled, {}}, WidgetFamily::systemMedium},
        {"quote-medium", BookQuoteEntry{{}, {u"B"_qs, u"Dune"_qs, u"Fear is the mind-killer."_qs}, {}},
         WidgetFamily::systemMedium},
        {"quote-medium-long",
         BookQuoteEntry{
             {},
             {u"B"_qs, QString(u"A book name far too long for one line "_qs).repeated(3),
              QString(u"A long quote wraps over the lines that fit, then shrinks. "_qs).repeated(6)},
             {}},
         WidgetFamily::systemMedium},
        {"quote-large",
         BookQuoteEntry{
             {}, {u"B"_qs, u"Dune"_qs, u"Fear is the mind-killer.\nFear is the little-death."_qs}, {}},
         WidgetFamily::systemLarge},
        {"quote-medium-empty", BookQuoteEntry{{}, {u"B"_qs, u"Dune"_qs, u""_qs}, {}},
         WidgetFamily::systemMedium},
        {"quote-large-none", BookQuoteEntry{{}, {u"B"_qs, u"Dune"_qs, std::nullopt}, {}},
         WidgetFamily::systemLarge},
    };
    for (const auto& picture : pictures) {
        // Drawn at a scale of 2, so the picture must have twice the family's point size in both
        // directions.
        const QImage image = WidgetRenderer::render(picture.entry, picture.family, 2);
        EXPECT_EQ(image.size(), (WidgetFamilies::pointSize(picture.family) * 2).toSize());
        // save() picks the PNG format from the file extension and returns false when the file
        // cannot be written, so an unwritable output directory fails the test.
        EXPECT_TRUE(image.save(testsupport::outputDir() + u"/widgets-view-"_qs +
                               QString::fromLatin1(picture.name) + u".png"_qs));
    }
}

/*
 * Drives the small shell controls directly: a test builds a control, sets values or clicks it, and
 * reads back the colours, texts and sizes that result. Rules with many inputs run through a table
 * of cases, with limits and odd values beside the ordinary ones. Controls that report to a
 * delegate get a recording one, held by the test through a shared pointer, whose list is compared
 * afterwards. The tests share no state, but inside a test the steps build on each other, so moving
 * a call can change what later lines expect.
 */
#include "app/shell/controls/ColorHelpers.h"
#include "app/shell/controls/CustomSlider.h"
#include "app/shell/controls/IconTableViewCell.h"
#include "app/shell/controls/LinkButton.h"
#include "app/shell/controls/PlaceholderTextView.h"
#include "app/shell/controls/PrimaryButton.h"
#include "app/shell/controls/ReadStatusView.h"
#include "app/shell/controls/StarView.h"
#include "app/shell/controls/StaticTagView.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace shelvara;

TEST(ColorHelpers, DarknessByRelativeLuminance) {
    struct Case {
        QColor color;
        bool dark;
    };
    // The channels weigh unequally, 0.7152 for green against 0.2126 for red and 0.0722 for blue,
    // so pure green is light while pure red and blue are dark. The two greys pin the limit from
    // both sides: 0.5 is light, 127/255, about 0.498, is dark. An invalid colour counts as dark.
    for (const auto& test : std::vector<Case>{{Qt::black, true},
                                              {Qt::white, false},
                                              {QColor::fromRgbF(0, 1, 0), false},
                                              {QColor::fromRgbF(1, 0, 0), true},
                                              {QColor::fromRgbF(0, 0, 1), true},
                                              {QColor::fromRgbF(0.5, 0.5, 0.5), false},
                                              {QColor(127, 127, 127), true},
                                              {QColor(), true}}) {
        SCOPED_TRACE(test.color.name().toStdString());
        EXPECT_EQ(isDark(test.color), test.dark);
        // Text takes the opposite end: white on dark, black on light. An invalid colour therefore
        // gets white text.
        EXPECT_EQ(textColorOn(test.color), test.dark ? QColor(Qt::white) : QColor(Qt::black));
    }
    EXPECT_NEAR(relativeLuminance(QColor::fromRgbF(0, 1, 0)), 0.7152, 1e-4);
}

TEST(StaticTagView, TextColoursAndCapsule) {
    StaticTagView chip;
    // No text and empty text differ: nullopt hides the label, an empty string leaves it visible.
    chip.setText(std::nullopt);
    EXPECT_FALSE(chip.label()->isVisibleTo(&chip));
    chip.setText(QString());
    EXPECT_TRUE(chip.label()->isVisibleTo(&chip));
    // Tag names are shown as typed. With plain text format the label draws the angle brackets
    // instead of turning the name bold.
    chip.setText(QStringLiteral("<b>Noir</b>"));
    EXPECT_EQ(chip.label()->textFormat(), Qt::PlainText);
    // Setting the primary colour sets the border colour with it.
    chip.setPrimaryColor(Qt::white);
    EXPECT_EQ(chip.primaryColor(), QColor(Qt::white));
    EXPECT_EQ(chip.borderColor(), QColor(Qt::white));
    // The given radius of 3 does not last. Once the chip is shown 20 high, it becomes a capsule
    // with half its height as radius, 20 / 2 = 10.
    chip.setCornerRadius(3);
    chip.resize(80, 20);
    chip.show();
    EXPECT_DOUBLE_EQ(chip.cornerRadius(), 10);
}

TEST(StarView, StarsForRatings) {
    struct Case {
        double rating;
        const char* stars; // F full, H half, E empty
    };
    StarView view;
    EXPECT_EQ(view.starColor(), QColor(255, 204, 0));
    // A started star is a half star, however small or large the fraction: 4.01 gives four full and
    // a half, and 3.9 gives three full and a half, not four. Ratings beyond the ends are held to 0
    // and 5, so 7 fills the row and -2 empties it. NaN and infinity give no stars, so infinity is
    // not treated as a very high rating.
    for (const auto& test : std::vector<Case>{{0, "EEEEE"},
                                              {5, "FFFFF"},
                                              {2.5, "FFHEE"},
                                              {4.01, "FFFFH"},
                                              {3.9, "FFFHE"},
                                              {7, "FFFFF"},
                                              {-2, "EEEEE"},
                                              {std::numeric_limits<double>::quiet_NaN(), "EEEEE"},
                                              {std::numeric_limits<double>::infinity(), "EEEEE"}}) {
        SCOPED_TRACE(test.rating);
        view.setRating(test.rating);
        QString shown;
        for (auto star : view.starStates())
            shown += star == StarView::Star::full ? 'F' : star == StarView::Star::half ? 'H' : 'E';
        EXPECT_EQ(shown, QString::fromLatin1(test.stars));
    }
    // At 2.5 the row holds the three kinds of star at once: index 0 is full, index 2 half and
    // index 4 empty.
    view.setRating(2.5);
    EXPECT_EQ(view.starSymbolNames()[2], QStringLiteral("star.lefthalf.fill"));
    EXPECT_EQ(view.starSymbolNames()[0], QStringLiteral("star.fill"));
    EXPECT_EQ(view.starSymbolNames()[4], QStringLiteral("star"));
    view.setStarColor(QColor(Qt::red));
    EXPECT_EQ(view.starColor(), QColor(Qt::red));
}

namespace {
// Keeps repeated choices too, so a second tap on the same status can be told from one that was
// swallowed.
struct StatusDelegate : ReadStatusViewDelegate {
    std::vector<ReadStatus> chosen;
    void readStatusView(ReadStatusView&, ReadStatus status) override { chosen.push_back(status); }
};
} // namespace

TEST(ReadStatusView, TapsSelectAndTellTheDelegate) {
    ReadStatusView view;
    auto delegate = std::make_shared<StatusDelegate>();
    view.setDelegate(delegate);
    view.selectedBackgroundColor = QColor(Qt::blue);
    view.selectedTextColor = QColor(Qt::white);
    view.textColor = QColor(Qt::lightGray);

    view.readingButton()->click();
    // Tapping the status already chosen neither clears it nor stays silent: the selection holds
    // and the delegate hears of it again.
    view.readingButton()->click();
    EXPECT_EQ(view.selected(), ReadStatus::reading);
    EXPECT_EQ(delegate->chosen, (std::vector<ReadStatus>{ReadStatus::reading, ReadStatus::reading}));
    EXPECT_EQ(view.readingButton()->fillColor, QColor(Qt::blue));
    EXPECT_EQ(view.readingButton()->borderWidth, 1);
    EXPECT_EQ(view.readingButton()->borderColor, QColor(Qt::transparent));
    // An unselected button is filled with the text colour at 0.3 opacity. The expected colour is
    // built with setAlphaF so that it is rounded in the same way.
    QColor faint(Qt::lightGray);
    faint.setAlphaF(0.3);
    EXPECT_EQ(view.readButton()->fillColor, faint);
    EXPECT_EQ(view.readButton()->titleColor, QColor(Qt::lightGray));
    EXPECT_EQ(view.readButton()->borderWidth, 0);

    view.select(ReadStatus::read); // in code: the delegate is not told
    // A new background for the view must leave the selected button's fill alone; it is still blue
    // below.
    view.setBackgroundColor(Qt::transparent);
    EXPECT_EQ(delegate->chosen.size(), 2u);
    EXPECT_EQ(view.readButton()->fillColor, QColor(Qt::blue));

    // The colours are plain fields, so the select that follows is what brings the change to the
    // buttons. With no text colour there is nothing to derive from, and the unselected button has
    // neither fill nor title colour.
    view.textColor.reset();
    view.select(ReadStatus::toRead);
    EXPECT_FALSE(view.readButton()->fillColor.has_value());
    EXPECT_FALSE(view.readButton()->titleColor.has_value());

    // A button that is not one of the view's own is ignored: the status stays and nothing is
    // reported.
    QPushButton stranger;
    view.buttonDidTap(&stranger);
    EXPECT_EQ(view.selected(), ReadStatus::toRead);
    EXPECT_EQ(delegate->chosen.size(), 2u);
}

namespace {
// Keeps reported texts as optionals, because no value means that the view holds no text of the
// user's. Setting allow to false refuses editing.
struct TextDelegate : PlaceholderTextViewDelegate {
    std::vector<std::optional<QString>> changes;
    bool allow = true;
    void placeholderTextView(PlaceholderTextView&, const std::optional<QString>& text) override {
        changes.push_back(text);
    }
    bool placeholderTextViewShouldBeginEditing(PlaceholderTextView&) override { return allow; }
};
} // namespace

TEST(PlaceholderTextView, PlaceholderComesAndGoes) {
    PlaceholderTextView view;
    auto delegate = std::make_shared<TextDelegate>();
    view.setPlaceholderDelegate(delegate);
    // The placeholder sits in the view as its text and is marked by its colour, so both are
    // checked together.
    view.setPlaceholder(QStringLiteral("Title"));
    EXPECT_EQ(view.shownText(), QStringLiteral("Title"));
    EXPECT_EQ(view.currentTextColor(), view.placeholderColor());

    // The editing handlers are called directly, which spares the test real keyboard focus.
    // Beginning clears the placeholder and switches to the colour of entered text.
    view.didBeginEditing();
    EXPECT_EQ(view.shownText(), QString());
    EXPECT_EQ(view.currentTextColor(), view.newTextColor());
    view.insertPlainText(QStringLiteral("Dune"));
    ASSERT_FALSE(delegate->changes.empty());
    EXPECT_EQ(delegate->changes.back(), QStringLiteral("Dune"));
    // The text is emptied before editing ends, since the placeholder comes back only into an empty
    // view.
    view.setPlainText(QString());
    view.didEndEditing();
    EXPECT_EQ(view.shownText(), QStringLiteral("Title"));

    view.setNewText(QStringLiteral("Given"));
    EXPECT_EQ(view.currentTextColor(), view.newTextColor());
    view.setNewText(std::nullopt);
    EXPECT_EQ(view.shownText(), QStringLiteral("Title"));

    // The delegate can refuse editing; without a delegate it is allowed.
    delegate->allow = false;
    EXPECT_FALSE(view.shouldBeginEditing());
    view.setPlaceholderDelegate({});
    EXPECT_TRUE(view.shouldBeginEditing());

    // The same colour for both: every change is reported as no text.
    view.setPlaceholderDelegate(delegate);
    // Colour is what tells entered text from the placeholder. Once the two colours are equal, even
    // the typed x passes for the placeholder.
    view.setNewTextColor(view.placeholderColor());
    view.didBeginEditing();
    view.insertPlainText(QStringLiteral("x"));
    EXPECT_FALSE(delegate->changes.back().has_value());
}

TEST(SmallControls, LinkPrimaryAndSlider) {
    LinkButton link;
    link.setText(QStringLiteral("Before"));
    // A missing title changes nothing: the earlier text stays and no underline is added.
    link.setTitle(std::nullopt);
    EXPECT_EQ(link.text(), QStringLiteral("Before"));
    EXPECT_FALSE(link.font().underline());
    link.setTintColor(QColor(Qt::red));
    link.setTitle(QStringLiteral("Goodreads & more"));
    EXPECT_TRUE(link.font().underline());
    EXPECT_EQ(link.titleColor(), QColor(Qt::red));
    // Qt reads a single ampersand in a button's text as a shortcut mark, so the title's ampersand
    // is doubled to be drawn as one.
    EXPECT_EQ(link.text(), QStringLiteral("Goodreads && more"));

    PrimaryButton primary;
    EXPECT_EQ(primary.cornerRadius(), 16);

    // The track keeps the x and width of the bounds and is 12 high, centred: (40 - 12) / 2 = 14.
    // In the second case the bounds start at 10, so 10 + (30 - 12) / 2 = 19.
    EXPECT_EQ(CustomSlider::trackRect(QRectF(0, 0, 200, 40)), QRectF(0, 14, 200, 12));
    EXPECT_EQ(CustomSlider::trackRect(QRectF(5, 10, 100, 30)), QRectF(5, 19, 100, 12));
}

namespace {
struct SwitchDelegate : IconTableViewCellDelegate {
    std::vector<bool> states;
    void switchDidChange(IconTableViewCell&, const IconCellItem&, bool isOn) override {
        states.push_back(isOn);
    }
};
} // namespace

TEST(IconTableViewCell, BadgesSwitchesAndItemIdentity) {
    const QFont font = IconTableViewCell::badgeFont();
    EXPECT_TRUE(IconTableViewCell::countBadgeSize(0, font).isEmpty());
    // A single digit gets a badge as wide as it is high, the font height plus 5. From the
    // two-digit 10 the width follows the text instead, its advance plus 14.
    const QSize one = IconTableViewCell::countBadgeSize(1, font);
    EXPECT_EQ(one.width(), one.height());
    EXPECT_EQ(one.height(), QFontMetrics(font).height() + 5);
    const QSize ten = IconTableViewCell::countBadgeSize(10, font);
    EXPECT_EQ(ten.width(), QFontMetrics(font).horizontalAdvance(QStringLiteral("10")) + 14);

    IconCellItem haptics{std::nullopt,
                         QStringLiteral("Haptics"),
                         IconCellAction::reduceHaptic,
                         IconCellAccessory::switcher,
                         std::nullopt,
                         0};
    // Equality leaves out the action, the accessory and its info, so items that differ only there
    // compare as the same. The count does take part, as 0 against 2 shows.
    IconCellItem other = haptics;
    other.action = IconCellAction::about;
    other.accessory = IconCellAccessory::detail;
    other.accessoryInfo = true;
    EXPECT_EQ(haptics, other);
    other.count = 2;
    EXPECT_FALSE(haptics == other);

    IconTableViewCell cell;
    auto delegate = std::make_shared<SwitchDelegate>();
    cell.setDelegate(delegate);
    EXPECT_FALSE(cell.isSwitchOn(haptics));
    platform::CellContext context;
    // The row lies 300 down, yet the point is worked out for a row at the origin: click takes
    // positions relative to the cell, not to the table.
    context.rect = QRect(0, 300, 400, 56);
    const QPoint onSwitch = IconTableViewCell::switchRect(QRect(0, 0, 400, 56)).center();
    // True means the cell used the click itself. The cell keeps the new switch state, so the
    // second click on the same item turns it off again.
    EXPECT_TRUE(cell.click(context, onSwitch, haptics));
    EXPECT_TRUE(cell.isSwitchOn(haptics));
    EXPECT_TRUE(cell.click(context, onSwitch, haptics));
    EXPECT_EQ(delegate->states, (std::vector<bool>{true, false}));
    EXPECT_FALSE(haptics.accessoryInfo.has_value()); // the item is not changed
    IconCellItem chevron{std::nullopt,
                         QStringLiteral("Tags"),
                         IconCellAction::selectTags,
                         IconCellAccessory::detail,
                         std::nullopt,
                         3};
    EXPECT_FALSE(cell.click(context, QPoint(10, 10), chevron)); // a chevron row is chosen as a whole
}

/*
 * Arranges tag bubbles in wrapping rows and reports their clicks to a delegate. Each bubble lives
 * in its own background widget, held at the same index in a second list, and the backgrounds are
 * placed in row widgets that relayout() throws away and builds anew. Setters store a value, pass
 * it to the present bubbles and lay out again where sizes or places may change. The row count and
 * bubble height left by relayout() feed sizeHint(), while heightForWidth() repeats the wrapping
 * for other widths.
 */
#include "app/shell/controls/TagListView.h"

#include "app/shell/controls/CloseButton.h"
#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/TagView.h"

#include <QGraphicsDropShadowEffect>
#include <algorithm>
#include <cmath>

namespace shelvara {

// Casting an int to an enum checks nothing, so the range test has to follow the number of
// alignments.
std::optional<TagListView::Alignment> TagListView::alignmentFromRawValue(int raw) {
    if (raw < 0 || raw > 4)
        return std::nullopt;
    return static_cast<Alignment>(raw);
}

TagListView::TagListView(QWidget* parent) : QWidget(parent), m_textFont(ScaledFont::system(12)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes a parent layout ask heightForWidth(), since a narrower list needs more rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Pass true for layout when a change can alter a bubble's size hint; the rows are then rebuilt
// once, after the last bubble has the new value.
void TagListView::applyToBubbles(const std::function<void(TagView&)>& apply, bool layout) {
    for (auto* bubble : m_tagViews)
        apply(*bubble);
    if (layout)
        relayout();
}

void TagListView::setTextColor(const QColor& color) {
    m_textColor = color;
    applyToBubbles([&](TagView& bubble) { bubble.setTextColor(m_textColor); }, false);
}

void TagListView::setSelectedTextColor(const QColor& color) {
    m_selectedTextColor = color;
    applyToBubbles([&](TagView& bubble) { bubble.setSelectedTextColor(m_selectedTextColor); }, false);
}

void TagListView::setTagLineBreakMode(LineBreakMode mode) {
    m_lineBreakMode = mode;
    applyToBubbles([&](TagView& bubble) { bubble.setTitleLineBreakMode(m_lineBreakMode); }, false);
}

void TagListView::setTagBackgroundColor(const QColor& color) {
    m_tagBackgroundColor = color;
    applyToBubbles([&](TagView& bubble) { bubble.setTagBackgroundColor(m_tagBackgroundColor); }, false);
}

void TagListView::setTagHighlightedBackgroundColor(const std::optional<QColor>& color) {
    m_highlightedBackgroundColor = color;
    applyToBubbles(
        [&](TagView& bubble) { bubble.setHighlightedBackgroundColor(m_highlightedBackgroundColor); }, false);
}

void TagListView::setTagSelectedBackgroundColor(const std::optional<QColor>& color) {
    m_selectedBackgroundColor = color;
    applyToBubbles([&](TagView& bubble) { bubble.setSelectedBackgroundColor(m_selectedBackgroundColor); },
                   false);
}

void TagListView::setCornerRadius(double radius) {
    m_cornerRadius = radius;
    applyToBubbles([&](TagView& bubble) { bubble.setCornerRadius(m_cornerRadius); }, false);
}

void TagListView::setBorderWidth(double width) {
    m_borderWidth = width;
    applyToBubbles([&](TagView& bubble) { bubble.setBorderWidth(m_borderWidth); }, false);
}

void TagListView::setBorderColor(const std::optional<QColor>& color) {
    m_borderColor = color;
    applyToBubbles([&](TagView& bubble) { bubble.setBorderColor(m_borderColor); }, false);
}

void TagListView::setSelectedBorderColor(const std::optional<QColor>& color) {
    m_selectedBorderColor = color;
    applyToBubbles([&](TagView& bubble) { bubble.setSelectedBorderColor(m_selectedBorderColor); }, false);
}

void TagListView::setPaddingY(double padding) {
    m_paddingY = padding;
    applyToBubbles([&](TagView& bubble) { bubble.setPaddingY(m_paddingY); }, true);
}

void TagListView::setPaddingX(double padding) {
    m_paddingX = padding;
    applyToBubbles([&](TagView& bubble) { bubble.setPaddingX(m_paddingX); }, true);
}

void TagListView::setEnableRemoveButton(bool enable) {
    m_enableRemoveButton = enable;
    applyToBubbles([&](TagView& bubble) { bubble.setEnableRemoveButton(m_enableRemoveButton); }, true);
}

void TagListView::setRemoveButtonIconSize(double size) {
    m_removeButtonIconSize = size;
    applyToBubbles([&](TagView& bubble) { bubble.setRemoveButtonIconSize(m_removeButtonIconSize); }, true);
}

void TagListView::setRemoveIconLineColor(const QColor& color) {
    m_removeIconLineColor = color;
    applyToBubbles([&](TagView& bubble) { bubble.setRemoveIconLineColor(m_removeIconLineColor); }, true);
}

void TagListView::setTextFont(const QFont& font) {
    m_textFont = font;
    applyToBubbles([&](TagView& bubble) { bubble.setTextFont(m_textFont); }, true);
}

// The margins belong to the list and not to the bubbles, so a new layout is all that is needed.
void TagListView::setMarginY(double margin) {
    m_marginY = margin;
    relayout();
}

void TagListView::setMarginX(double margin) {
    m_marginX = margin;
    relayout();
}

void TagListView::setAlignment(Alignment alignment) {
    m_alignment = alignment;
    relayout();
}

// Shadows are put on the background widgets inside relayout(), so each shadow setter runs it to
// take effect.
void TagListView::setShadowColor(const QColor& color) {
    m_shadowColor = color;
    relayout();
}

void TagListView::setShadowRadius(double radius) {
    m_shadowRadius = radius;
    relayout();
}

void TagListView::setShadowOffset(const QPointF& offset) {
    m_shadowOffset = offset;
    relayout();
}

void TagListView::setShadowOpacity(float opacity) {
    m_shadowOpacity = opacity;
    relayout();
}

// Copies the list's whole current style, because insert() neither styles nor connects a bubble. A
// new style setter needs its line here too, or tags added later would look different. The bubble
// has no parent yet and must go to insert(), which gives it an owner.
TagView* TagListView::makeTagView(const QString& title) {
    auto* bubble = new TagView(title);
    bubble->setTextColor(m_textColor);
    bubble->setSelectedTextColor(m_selectedTextColor);
    bubble->setTagBackgroundColor(m_tagBackgroundColor);
    bubble->setHighlightedBackgroundColor(m_highlightedBackgroundColor);
    bubble->setSelectedBackgroundColor(m_selectedBackgroundColor);
    bubble->setTitleLineBreakMode(m_lineBreakMode);
    bubble->setCornerRadius(m_cornerRadius);
    bubble->setBorderWidth(m_borderWidth);
    bubble->setBorderColor(m_borderColor);
    bubble->setSelectedBorderColor(m_selectedBorderColor);
    bubble->setPaddingX(m_paddingX);
    bubble->setPaddingY(m_paddingY);
    bubble->setTextFont(m_textFont);
    bubble->setRemoveButtonIconSize(m_removeButtonIconSize);
    bubble->setEnableRemoveButton(m_enableRemoveButton);
    bubble->setRemoveIconLineColor(m_removeIconLineColor);
    // The captured bubble is also the sender, so the connection ends with it and the pointer
    // cannot outlive it.
    connect(bubble, &QAbstractButton::clicked, this, [this, bubble] { tagPressed(bubble); });
    CloseButton* close = bubble->removeButton();
    connect(close, &QAbstractButton::clicked, this, [this, close] { removeButtonPressed(close); });
    return bubble;
}

TagView* TagListView::appendTag(const QString& title) {
    TagView* bubble = append(makeTagView(title));
    relayout();
    return bubble;
}

std::vector<TagView*> TagListView::appendTags(const std::vector<QString>& titles) {
    std::vector<TagView*> bubbles;
    bubbles.reserve(titles.size());
    for (const auto& title : titles)
        bubbles.push_back(makeTagView(title));
    return append(bubbles);
}

TagView* TagListView::append(TagView* tagView) {
    return insert(tagView, static_cast<int>(m_tagViews.size()));
}

// Each append lays out again, so n accepted bubbles cost n passes.
std::vector<TagView*> TagListView::append(const std::vector<TagView*>& tagViews) {
    for (auto* bubble : tagViews)
        append(bubble);
    return tagViews;
}

TagView* TagListView::insertTag(const QString& title, int index) {
    return insert(makeTagView(title), index);
}

// Takes ownership through the new background. With three bubbles, index 3 appends and 4 is
// refused, as is a bubble already in the list.
TagView* TagListView::insert(TagView* tagView, int index) {
    if (!tagView)
        return nullptr;
    if (index < 0 || index > static_cast<int>(m_tagViews.size()) ||
        std::find(m_tagViews.begin(), m_tagViews.end(), tagView) != m_tagViews.end()) {
        // A refused bubble without a parent would have no owner, so it is deleted; one that has a
        // parent is left alone.
        if (!tagView->parent())
            tagView->deleteLater();
        return nullptr;
    }
    auto* background = new QWidget(this);
    background->setObjectName(QStringLiteral("tagBackgroundView"));
    background->setGeometry(QRect(QPoint(0, 0), tagView->size()));
    // Stays hidden until relayout() gives it a place in a row.
    background->hide();
    tagView->setParent(background);
    tagView->move(0, 0);
    // setParent() hides a widget, so the bubble has to be shown again; it appears once its
    // background does.
    tagView->show();
    // Both lists must change together at the same index, since relayout() and remove() pair them
    // by position.
    m_tagViews.insert(m_tagViews.begin() + index, tagView);
    m_backgroundViews.insert(m_backgroundViews.begin() + index, background);
    relayout();
    return tagView;
}

void TagListView::setTagTitle(const QString& title, int index) {
    if (index < 0 || index >= static_cast<int>(m_tagViews.size()))
        return;
    m_tagViews[index]->setDisplayedText(title);
}

// Matches are gathered first, because remove() erases from m_tagViews and would invalidate the
// iterators. They go from last to first. A null title removes nothing, although Qt treats null and
// empty strings as equal.
void TagListView::removeTags(const QString& title) {
    std::vector<TagView*> matching;
    for (auto it = m_tagViews.rbegin(); it != m_tagViews.rend(); ++it)
        if ((*it)->title() == title && !title.isNull())
            matching.push_back(*it);
    for (auto* bubble : matching)
        remove(bubble);
}

// A listed bubble is destroyed along with its background, so callers must drop their pointer. A
// bubble not in the list is just hidden and detached, which leaves it to the caller. Null lays out
// again and removes nothing.
void TagListView::remove(TagView* tagView) {
    if (!tagView) {
        relayout();
        return;
    }
    auto it = std::find(m_tagViews.begin(), m_tagViews.end(), tagView);
    if (it != m_tagViews.end()) {
        const auto index = it - m_tagViews.begin();
        QWidget* background = m_backgroundViews[index];
        m_tagViews.erase(it);
        m_backgroundViews.erase(m_backgroundViews.begin() + index);
        // The bubble may be removed from inside its own click: it goes from the event loop.
        background->hide();
        // Moves the background out of its row first: relayout() deletes the rows at once and
        // rescues just the listed backgrounds, so this one would die with its bubble in the middle
        // of the click.
        background->setParent(this);
        background->deleteLater();
    } else {
        tagView->hide();
        tagView->setParent(nullptr);
    }
    relayout();
}

void TagListView::removeAllTagViews() {
    // As in remove(), the backgrounds leave their rows before the lists are cleared, so deleting
    // the rows does not take them along.
    for (auto* background : m_backgroundViews) {
        background->hide();
        background->setParent(this);
        background->deleteLater();
    }
    m_tagViews.clear();
    m_backgroundViews.clear();
    relayout();
}

std::vector<TagView*> TagListView::selectedTagViews() const {
    std::vector<TagView*> selected;
    for (auto* bubble : m_tagViews)
        if (bubble->isSelected())
            selected.push_back(bubble);
    return selected;
}

// Reduces the setting to left, center or right: leading becomes right in a right-to-left layout,
// and trailing becomes left.
TagListView::Alignment TagListView::resolvedAlignment() const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (m_alignment) {
    case Alignment::leading:
        return rtl ? Alignment::right : Alignment::left;
    case Alignment::trailing:
        return rtl ? Alignment::left : Alignment::right;
    default:
        return m_alignment;
    }
}

// Rebuilds the rows in one pass over the bubbles, filling each row until the next bubble does not
// fit. It ends by asking the parent layout to read the size hints again.
void TagListView::relayout() {
    ++m_layoutPasses;
    // Take the background views out of the old rows, then drop the rows.
    for (auto* background : m_backgroundViews)
        if (background->parentWidget() != this) {
            // A deleted row deletes its children, so backgrounds still inside it would be lost
            // with their bubbles.
            background->hide();
            background->setParent(this);
        }
    for (auto* row : m_rowViews)
        delete row;
    m_rowViews.clear();

    const Alignment alignment = resolvedAlignment();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double viewWidth = width();
    int rowCount = 0;
    QWidget* currentRow = nullptr;
    int inRow = 0;
    double rowWidth = 0;
    struct Placed {
        QWidget* background;
        double x;
        int width;
    };
    std::vector<Placed> rowItems;

    // Mirroring needs the final row width, so this runs when the next row starts and once more
    // after the loop for the last row.
    auto finishRow = [&] {
        if (!currentRow || !rtl)
            return;
        // Mirrored rows: bubbles follow each other from right to left and still read normally.
        for (const auto& placed : rowItems)
            placed.background->move(static_cast<int>(std::lround(rowWidth - placed.x - placed.width)), 0);
    };

    for (std::size_t index = 0; index < m_tagViews.size(); ++index) {
        TagView* bubble = m_tagViews[index];
        QSize size = bubble->sizeHint();
        // One height serves for all rows, which relies on bubbles being equally high. At height 24
        // and a vertical margin of 2, the third row starts at 52.
        m_tagViewHeight = size.height();
        // rowWidth already includes the margin after the last bubble. In a 200-wide view with
        // margin 5, bubbles of 80 and 90 fit (85 + 90 = 175), and a third of 60 wraps (180 + 60 =
        // 240).
        if (inRow == 0 || rowWidth + size.width() > viewWidth) {
            // The old row has to be finished before its items and width are reset below.
            finishRow();
            rowItems.clear();
            ++rowCount;
            rowWidth = 0;
            inRow = 0;
            currentRow = new QWidget(this);
            currentRow->setObjectName(QStringLiteral("tagRowView"));
            currentRow->move(0,
                             static_cast<int>(std::lround((rowCount - 1) * (m_tagViewHeight + m_marginY))));
            currentRow->resize(0, 0);
            currentRow->show();
            m_rowViews.push_back(currentRow);
            // A bubble wider than the view still starts a row and is narrowed to fit.
            size.setWidth(std::min(size.width(), static_cast<int>(std::floor(viewWidth))));
        }
        bubble->resize(size);
        QWidget* background = m_backgroundViews[index];
        background->setParent(currentRow);
        background->setGeometry(static_cast<int>(std::lround(rowWidth)), 0, size.width(), size.height());
        if (m_shadowOpacity > 0) {
            // An effect from an earlier pass is reused, as the background outlives its row.
            auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(background->graphicsEffect());
            if (!shadow) {
                shadow = new QGraphicsDropShadowEffect(background);
                background->setGraphicsEffect(shadow);
            }
            QColor color = m_shadowColor;
            // The opacity multiplies the colour's own alpha: 0.5 on an alpha of 0.8 gives 0.4.
            color.setAlphaF(std::clamp(static_cast<double>(m_shadowOpacity), 0.0, 1.0) * color.alphaF());
            shadow->setColor(color);
            shadow->setBlurRadius(m_shadowRadius * 2);
            shadow->setOffset(m_shadowOffset);
        } else if (background->graphicsEffect()) {
            // Clearing the effect also deletes it, since the widget owns it.
            background->setGraphicsEffect(nullptr);
        }
        bubble->setParent(background);
        bubble->move(0, 0);
        // The bubble and its background were both hidden by setParent() and need showing again.
        bubble->show();
        background->show();
        rowItems.push_back({background, rowWidth, size.width()});
        ++inRow;
        rowWidth += size.width() + m_marginX;

        // The trailing margin is left out of the alignment: 80 and 90 with margin 5 take 175, so
        // in a 200-wide view a right-aligned row starts at 25. It is worked out after each bubble,
        // and the last result stands.
        const double aligned = rowWidth - m_marginX;
        double x = 0;
        if (alignment == Alignment::center)
            x = (viewWidth - aligned) * 0.5;
        else if (alignment == Alignment::right)
            x = viewWidth - aligned;
        currentRow->setGeometry(
            static_cast<int>(std::lround(x)), currentRow->y(), static_cast<int>(std::lround(rowWidth)),
            std::max(static_cast<int>(std::lround(m_tagViewHeight)), currentRow->height()));
    }
    finishRow();
    m_rows = rowCount;
    updateGeometry();
}

// The bubble's own handler runs before the delegate. If it calls remove(), the bubble is still
// there for the delegate, because deletion waits for the event loop. A delegate that no longer
// exists is skipped.
void TagListView::tagPressed(TagView* tagView) {
    if (!tagView)
        return;
    if (tagView->onTap)
        tagView->onTap(*tagView);
    if (auto delegate = m_delegate.lock())
        delegate->tagPressed(tagView->title(), *tagView, *this);
}

// Reports the press and removes nothing itself; the delegate decides whether to call remove().
void TagListView::removeButtonPressed(CloseButton* button) {
    if (!button)
        return;
    TagView* bubble = button->tagView();
    if (!bubble)
        return;
    if (auto delegate = m_delegate.lock())
        delegate->tagRemoveButtonPressed(bubble->title(), *bubble, *this);
}

QSize TagListView::sizeHint() const {
    // There is one margin fewer than rows: three rows of 24 with margin 2 give 3 * 26 - 2 = 76.
    // Without rows the formula would give minus the margin, hence the 0.
    const double height = m_rows > 0 ? m_rows * (m_tagViewHeight + m_marginY) - m_marginY : 0;
    return QSize(width(), static_cast<int>(std::ceil(height)));
}

QSize TagListView::minimumSizeHint() const {
    // A minimum width of 0 lets the list shrink, since bubbles wrap or are narrowed.
    return QSize(0, sizeHint().height());
}

// Repeats relayout()'s wrapping rule for a trial width without moving any widget. The two must
// change together, or the layout would reserve a height that does not match the rows.
int TagListView::heightForWidth(int width) const {
    int rows = 0;
    double rowWidth = 0;
    double height = 0;
    int inRow = 0;
    for (auto* bubble : m_tagViews) {
        const QSize size = bubble->sizeHint();
        int bubbleWidth = size.width();
        height = size.height();
        if (inRow == 0 || rowWidth + bubbleWidth > width) {
            ++rows;
            rowWidth = 0;
            inRow = 0;
            bubbleWidth = std::min(bubbleWidth, width);
        }
        ++inRow;
        rowWidth += bubbleWidth + m_marginX;
    }
    return rows > 0 ? static_cast<int>(std::ceil(rows * (height + m_marginY) - m_marginY)) : 0;
}

void TagListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can move the row breaks and the aligned starts, so the rows are rebuilt.
    relayout();
}

} // namespace shelvara

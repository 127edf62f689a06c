/*
 * Wraps a plain text field in a titled card and turns its edits into a signal. The field reports
 * to a small forwarder object, which emits commentChanged() on the panel and asks
 * mayBeginEditing() whether typing may start. The constructor sets up text, colours and delegate,
 * then ties the field's height to its content. setComment() is the way in for a stored comment.
 */
#include "app/details/DetailsCommentPanel.h"

#include "app/shell/controls/PlaceholderTextView.h"
#include "app/shell/controls/ScaledFont.h"
#include "kit/model/Colors.h"

#include <QPointer>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace shelvara {

namespace {

// The field holds its delegate weakly; this one lives as long as the panel and passes the text on.
class TextForwarder : public PlaceholderTextViewDelegate {
public:
    explicit TextForwarder(DetailsCommentPanel* panel) : m_panel(panel) {}
    void placeholderTextView(PlaceholderTextView&, const std::optional<QString>& text) override {
        if (m_panel)
            emit m_panel->commentChanged(text);
    }
    bool placeholderTextViewShouldBeginEditing(PlaceholderTextView& view) override {
        return DetailsCommentPanel::mayBeginEditing(view);
    }

private:
    // Turns null when the panel is destroyed, so a late report from the field emits nothing.
    QPointer<DetailsCommentPanel> m_panel;
};

} // namespace

DetailsCommentPanel::DetailsCommentPanel(QWidget* parent)
    : DetailsSectionPanel(text("PersonalComment"), parent),
      m_personalCommentTextView(new PlaceholderTextView(this)),
      m_textForwarder(std::make_shared<TextForwarder>(this)) {
    PlaceholderTextView* comment = m_personalCommentTextView;
    comment->setFont(ScaledFont::system(16));
    content()->addWidget(comment);
    comment->setNewText(std::nullopt);
    comment->setPlaceholder(text("CommentPlaceholder"));
    comment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    comment->setNewTextColor(Colors::label());
    comment->setPlaceholderColor(QColor(Qt::lightGray).darker(110));
    comment->setPlaceholderDelegate(m_textForwarder);
    comment->refreshText();
    // The text grows with its content instead of scrolling inside the card.
    const auto fit = [comment] {
        // A plain text document gives its height in lines, not pixels. An empty field counts 1 + 1
        // and is raised to 3; five lines give 6, which at a line spacing of 20 makes 6 * 20 + 8 =
        // 128 pixels.
        const int lines = std::max(3, int(comment->document()->size().height()) + 1);
        comment->setFixedHeight(lines * comment->fontMetrics().lineSpacing() + 8);
    };
    connect(comment, &QPlainTextEdit::textChanged, comment, fit);
    fit();
    // The card starts hidden; its owner has to show it.
    hide();
}

DetailsCommentPanel::~DetailsCommentPanel() = default;

void DetailsCommentPanel::setComment(const std::optional<QString>& comment) {
    // An empty string is turned into no text, so both cases reach the field alike.
    m_personalCommentTextView->setNewText(comment && !comment->isEmpty() ? comment : std::nullopt);
    m_personalCommentTextView->refreshText();
}

bool DetailsCommentPanel::mayBeginEditing(const QWidget& field) {
    QRect visible = field.rect();
    for (QWidget* ancestor = field.parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        // The whole field is tested against each ancestor in turn. In a view 400 high, a field 100
        // high placed at -100 lies just outside and is refused; at -99 one row is in view and that
        // ancestor passes.
        const QRect mapped(field.mapTo(ancestor, visible.topLeft()), visible.size());
        if (!mapped.intersects(ancestor->rect()))
            return false;
        // The window is tested too, but the climb stops there, since a window's parent does not
        // contain it.
        if (ancestor->isWindow())
            break;
    }
    return true;
}

} // namespace shelvara

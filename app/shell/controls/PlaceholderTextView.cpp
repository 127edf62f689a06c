/*
 * Keeps the placeholder as real text in the document and tells it from the user's text by the
 * palette's text colour, so the two colours must differ. Text set by the code goes through show,
 * which mutes the change signal; typing reaches the delegate through didChange. Gaining focus
 * clears the placeholder, and losing it with an empty field brings it back.
 */
#include "app/shell/controls/PlaceholderTextView.h"

#include <QFocusEvent>

namespace shelvara {

PlaceholderTextView::PlaceholderTextView(QWidget* parent) : QPlainTextEdit(parent) {
    document()->setDocumentMargin(0);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingText)
            didChange();
    });
    refreshText();
}

QColor PlaceholderTextView::currentTextColor() const {
    return palette().color(QPalette::Text);
}

void PlaceholderTextView::show(const QString& text, const QColor& color) {
    // setPlainText emits textChanged, and without this flag the delegate would be told of text the
    // user did not type.
    m_settingText = true;
    setPlainText(text);
    m_settingText = false;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
}

void PlaceholderTextView::setPlaceholder(const std::optional<QString>& placeholder) {
    m_placeholder = placeholder;
    refreshText();
}

void PlaceholderTextView::setNewText(const std::optional<QString>& text) {
    m_newText = text;
    refreshText();
}

// Typed text is not kept in m_newText, so a refresh replaces whatever the document holds.
void PlaceholderTextView::refreshText() {
    if (m_newText)
        show(*m_newText, m_newTextColor);
    else
        show(m_placeholder.value_or(QString()), m_placeholderColor);
}

bool PlaceholderTextView::shouldBeginEditing() {
    auto delegate = m_delegate.lock();
    return delegate ? delegate->placeholderTextViewShouldBeginEditing(*this) : true;
}

void PlaceholderTextView::didBeginEditing() {
    if (auto delegate = m_delegate.lock())
        delegate->placeholderTextViewDidBeginEditing(*this);
    // The colour changes before the first character is typed, so didChange reports it as the
    // user's. Without a placeholder the empty field matches too and gets the same colour.
    if (toPlainText() == m_placeholder.value_or(QString()))
        show(QString(), m_newTextColor);
}

void PlaceholderTextView::didChange() {
    std::optional<QString> text;
    if (currentTextColor() != m_placeholderColor)
        text = toPlainText();
    if (auto delegate = m_delegate.lock())
        delegate->placeholderTextView(*this, text);
}

void PlaceholderTextView::didEndEditing() {
    if (toPlainText().isEmpty())
        show(m_placeholder.value_or(QString()), m_placeholderColor);
}

void PlaceholderTextView::focusInEvent(QFocusEvent* event) {
    // When editing is refused, the base handler is skipped and focus given back, so
    // didBeginEditing does not run.
    if (!shouldBeginEditing()) {
        clearFocus();
        return;
    }
    QPlainTextEdit::focusInEvent(event);
    didBeginEditing();
}

void PlaceholderTextView::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    didEndEditing();
}

} // namespace shelvara

#pragma once
// A multi-line text field that shows a grey placeholder while it holds no text of the user's and reports
// the user's text (or its absence) to a delegate. newText is what the owner gives it to show; typing does
// not change it. Texts are plain.

#include <QColor>
#include <QPlainTextEdit>
#include <memory>
#include <optional>

namespace shelvara {

class PlaceholderTextView;

class PlaceholderTextViewDelegate {
public:
    virtual ~PlaceholderTextViewDelegate() = default;
    // The user's current text; none while the placeholder shows.
    virtual void placeholderTextView(PlaceholderTextView& view, const std::optional<QString>& text) = 0;
    virtual void placeholderTextViewDidBeginEditing(PlaceholderTextView& view) { (void)view; }
    virtual bool placeholderTextViewShouldBeginEditing(PlaceholderTextView& view) {
        (void)view;
        return true;
    }
};

class PlaceholderTextView : public QPlainTextEdit {
    Q_OBJECT
    // What the field shows while it holds no text of the user's, under the name by which the toolkit's own
    // fields tell it to whoever reads a field's properties. The base class's placeholder itself stays empty:
    // the toolkit would draw it over the one this field shows as its text.
    Q_PROPERTY(QString placeholderText READ shownPlaceholder)
public:
    explicit PlaceholderTextView(QWidget* parent = nullptr);

    QColor newTextColor() const { return m_newTextColor; }
    void setNewTextColor(const QColor& color) { m_newTextColor = color; }
    QColor placeholderColor() const { return m_placeholderColor; }
    void setPlaceholderColor(const QColor& color) { m_placeholderColor = color; }
    std::optional<QString> placeholder() const { return m_placeholder; }
    QString shownPlaceholder() const { return m_placeholder.value_or(QString()); }
    void setPlaceholder(const std::optional<QString>& placeholder);
    std::optional<QString> newText() const { return m_newText; }
    void setNewText(const std::optional<QString>& text);
    void setPlaceholderDelegate(std::weak_ptr<PlaceholderTextViewDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    // The shown text and its colour.
    QString shownText() const { return toPlainText(); }
    QColor currentTextColor() const;
    void refreshText();

    // The editing steps, as focus and typing drive them (public so that owners and tests can drive them).
    bool shouldBeginEditing();
    void didBeginEditing();
    void didChange();
    void didEndEditing();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void show(const QString& text, const QColor& color);

    QColor m_newTextColor = QColor(0, 0, 0);
    QColor m_placeholderColor = QColor(170, 170, 170);
    std::optional<QString> m_placeholder;
    std::optional<QString> m_newText;
    std::weak_ptr<PlaceholderTextViewDelegate> m_delegate;
    bool m_settingText = false;
};

} // namespace shelvara

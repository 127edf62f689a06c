#pragma once
// A search field for a navigation bar's title: a placeholder, a magnifier (or a small spinner while a
// search loads), a clear button and an optional cancel button. It reports the user's typing, Return and
// cancelling (the cancel button or Esc, which also empties the field, and goes on to the window when the
// field was empty); text set in code is not reported as typing.

#include <QColor>
#include <QWidget>

class QLineEdit;
class QToolButton;
class QTimer;
class QAction;

namespace platform {

class SearchBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchBar(QWidget* parent = nullptr);

    QString text() const;
    // The text without the spaces and tabs at either end (line breaks and other white space stay).
    QString trimmedText() const;
    void setText(const QString& text);
    QString placeholder() const;
    void setPlaceholder(const QString& placeholder);
    void setShowsCancelButton(bool shows);
    bool showsCancelButton() const { return m_showsCancel; }
    // The background of the text field.
    void setFieldBackgroundColor(const QColor& color);
    QColor fieldBackgroundColor() const { return m_fieldBackground; }
    // A small spinner in place of the magnifier while true.
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    // Gives the field the keyboard focus.
    void focus();
    QLineEdit* textField() const { return m_field; }

signals:
    void textDidChange(const QString& text);
    void searchButtonClicked();
    void cancelButtonClicked();
    void editingStarted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateIcon();

    QLineEdit* m_field = nullptr;
    QToolButton* m_cancel = nullptr;
    QAction* m_iconAction = nullptr;
    QTimer* m_spinTimer = nullptr;
    int m_spinFrame = 0;
    bool m_loading = false;
    bool m_showsCancel = false;
    QColor m_fieldBackground;
};

} // namespace platform

#pragma once
// Three capsule buttons to choose a book's read status (to read, reading, read): the chosen one is
// filled, the others faint. A tap selects and tells the delegate; select() in code does not.

#include "kit/model/ReadStatus.h"

#include <QColor>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <optional>

namespace shelvara {

class ReadStatusView;

class ReadStatusViewDelegate {
public:
    virtual ~ReadStatusViewDelegate() = default;
    virtual void readStatusView(ReadStatusView& view, ReadStatus status) = 0;
};

// One capsule of the selector.
class ReadStatusButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    std::optional<QColor> fillColor;
    std::optional<QColor> titleColor;
    double borderWidth = 0;
    std::optional<QColor> borderColor;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ReadStatusView : public QWidget {
    Q_OBJECT
public:
    explicit ReadStatusView(QWidget* parent = nullptr);
    // The text colour of the panels that show the selector: the platform's light grey (two thirds white).
    static QColor lightGrey() { return QColor(170, 170, 170); }

    ReadStatusButton* toReadButton() const { return m_toRead; }
    ReadStatusButton* readingButton() const { return m_reading; }
    ReadStatusButton* readButton() const { return m_read; }
    std::optional<QColor> selectedBackgroundColor;
    std::optional<QColor> selectedTextColor;
    std::optional<QColor> textColor;
    ReadStatus selected() const { return m_selected; }
    void setDelegate(std::weak_ptr<ReadStatusViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // Makes the status the selected one and restyles the buttons; the delegate is not told.
    void select(ReadStatus status);
    // What a tap on one of the three buttons does; another button changes nothing.
    void buttonDidTap(QAbstractButton* button);
    // Sets the background and shows the current selection again.
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return m_background; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void style(ReadStatusButton* button, bool chosen);

    ReadStatusButton* m_toRead = nullptr;
    ReadStatusButton* m_reading = nullptr;
    ReadStatusButton* m_read = nullptr;
    ReadStatus m_selected = ReadStatus::toRead;
    std::weak_ptr<ReadStatusViewDelegate> m_delegate;
    QColor m_background;
};

} // namespace shelvara

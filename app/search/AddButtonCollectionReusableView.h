#pragma once
// The footer under the grouped reorderable list: one wide rounded button titled "Add rule" that tells its
// delegate when it is pressed.

#include <QWidget>
#include <memory>

class QPushButton;

namespace shelvara {

class AddButtonCollectionReusableViewDelegate {
public:
    virtual ~AddButtonCollectionReusableViewDelegate() = default;
    virtual void didTapAddButton() = 0;
};

class AddButtonCollectionReusableView : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 50;

    explicit AddButtonCollectionReusableView(QWidget* parent = nullptr);

    QPushButton* button() const { return m_button; }
    void setDelegate(std::weak_ptr<AddButtonCollectionReusableViewDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    void buttonDidTap();

private:
    QPushButton* m_button = nullptr;
    std::weak_ptr<AddButtonCollectionReusableViewDelegate> m_delegate;
};

} // namespace shelvara

#pragma once
// The quote editor: the quote's text in a speech bubble the user types into, and under it the card of the
// quote's book (cover, title, authors) or a button to choose the book. The navigation bar carries the
// save-or-close button on the left and share, text recognition and delete on the right. The screen shows
// what its presenter tells it and forwards every gesture; it owns its presenter (set before the view loads).

#include "app/quotes/InsertBubblePresenterProtocol.h"
#include "app/quotes/InsertBubbleViewProtocol.h"
#include "app/shell/controls/RoundedPanel.h"
#include "platform/ui/ViewController.h"

#include <memory>

class QLabel;
class QPlainTextEdit;

namespace shelvara {

class LoadingImageView;
class PrimaryButton;
class RoundedPanel;

class InsertBubbleViewController : public platform::ViewController, public InsertBubbleViewProtocol {
    Q_OBJECT
public:
    InsertBubbleViewController();
    ~InsertBubbleViewController() override;

    std::shared_ptr<InsertBubblePresenterProtocol> presenter;

    // Parts of the screen, for tests.
    RoundedPanel* bubbleView() const { return m_bubbleView; }
    QPlainTextEdit* textView() const { return m_textView; }
    QWidget* bookContainerView() const { return m_bookContainerView; }
    LoadingImageView* bookLoadingImageView() const { return m_bookLoadingImageView; }
    QLabel* bookTitleLabel() const { return m_bookTitleLabel; }
    QLabel* bookAuthorsLabel() const { return m_bookAuthorsLabel; }
    QWidget* addContainerView() const { return m_addContainerView; }
    PrimaryButton* addButton() const { return m_addButton; }
    std::shared_ptr<platform::BarButtonItem> saveBarButtonItem() const { return m_saveBarButtonItem; }
    std::shared_ptr<platform::BarButtonItem> shareBarButtonItem() const { return m_shareBarButtonItem; }
    std::shared_ptr<platform::BarButtonItem> cameraBarButtonItem() const { return m_cameraBarButtonItem; }
    std::shared_ptr<platform::BarButtonItem> deleteBarButtonItem() const { return m_deleteBarButtonItem; }

    // InsertBubbleViewProtocol
    void setText(const std::optional<QString>& text) override;
    void setBubbleColor(const std::optional<QColor>& color) override;
    void showBook(const std::optional<Book>& book) override;
    void updateSaveButton(bool isChanged, bool isEnabled) override;
    void showLeftTitle(const QString& title) override;
    void tearDown() override;

    // The buttons' actions.
    void saveDidTap();
    void deleteDidTap();
    void shareDidTap();
    void cameraDidTap();
    void addBookDidTap();

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void setupView();
    void focusTextIfEmpty();

    RoundedPanel* m_bubbleView = nullptr;
    RoundedPanel* m_lineView = nullptr;
    QPlainTextEdit* m_textView = nullptr;
    RoundedPanel* m_bookContainerView = nullptr;
    LoadingImageView* m_bookLoadingImageView = nullptr;
    QLabel* m_bookTitleLabel = nullptr;
    QLabel* m_bookAuthorsLabel = nullptr;
    QWidget* m_addContainerView = nullptr;
    PrimaryButton* m_addButton = nullptr;
    std::shared_ptr<platform::BarButtonItem> m_shareBarButtonItem;
    std::shared_ptr<platform::BarButtonItem> m_cameraBarButtonItem;
    std::shared_ptr<platform::BarButtonItem> m_deleteBarButtonItem;
    std::shared_ptr<platform::BarButtonItem> m_saveBarButtonItem;
    bool m_settingText = false;
    bool m_focusPending = false;
};

} // namespace shelvara

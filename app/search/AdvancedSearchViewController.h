#pragma once
// The advanced search form, shown as a sheet over the online results: a card with the title, author and
// language fields, the search button (enabled once any field has text) and a close button. The language
// field is not typed in: touching it opens the language picker. Ctrl+S searches while the button is
// enabled. The form owns its presenter (set before the view loads); the presenter holds it weakly.

#include "app/search/AdvancedSearchPresenterProtocol.h"
#include "app/search/AdvancedSearchViewProtocol.h"
#include "app/shell/flow/AdjustableKeyboardProtocol.h"
#include "platform/ui/ViewController.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace shelvara {

class PrimaryButton;

class AdvancedSearchViewController : public platform::ViewController,
                                     public AdvancedSearchViewProtocol,
                                     public AdjustableKeyboardProtocol {
    Q_OBJECT
public:
    AdvancedSearchViewController();
    ~AdvancedSearchViewController() override;

    std::shared_ptr<AdvancedSearchPresenterProtocol> presenter;

    QLabel* viewTitleLabel() const { return m_viewTitleLabel; }
    QLineEdit* titleTextField() const { return m_titleTextField; }
    QLineEdit* authorTextField() const { return m_authorTextField; }
    QLineEdit* languageTextField() const { return m_languageTextField; }
    PrimaryButton* searchButton() const { return m_searchButton; }
    QPushButton* dismissButton() const { return m_dismissButton; }

    // AdvancedSearchViewProtocol
    void showTitle(const std::optional<QString>& title) override;
    void showAuthor(const std::optional<QString>& author) override;
    void showLanguage(const std::optional<QString>& language) override;
    void tearDown() override;

    // AdjustableKeyboardProtocol
    QAbstractScrollArea* scrollView() const override;
    QMargins contentInset() const override { return m_contentInset; }
    void setContentInset(const QMargins& inset) override { m_contentInset = inset; }

    // What the controls do.
    void searchDidTap();
    void dismissDidTap();
    void languageFieldTouched();
    void updateSearchButton();
    std::vector<platform::KeyCommand> keyCommands() const override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupUI();
    static std::optional<QString> fieldText(const QLineEdit* field);

    QScrollArea* m_scrollView = nullptr;
    QWidget* m_containerView = nullptr;
    QLabel* m_viewTitleLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLineEdit* m_titleTextField = nullptr;
    QLabel* m_authorLabel = nullptr;
    QLineEdit* m_authorTextField = nullptr;
    QLabel* m_languageLabel = nullptr;
    QLineEdit* m_languageTextField = nullptr;
    PrimaryButton* m_searchButton = nullptr;
    QPushButton* m_dismissButton = nullptr;
    QMargins m_contentInset;
};

} // namespace shelvara

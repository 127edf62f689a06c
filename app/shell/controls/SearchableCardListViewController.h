#pragma once
// The frame of the card lists of the Lending and Quotes tabs: a collection of cards with a placeholder over
// it (faded in while the list is empty), a search bar in the navigation bar while the bar is wider than 500
// points, an add button, the key commands "AddNew" and "Search", and a "Delete" context menu. What a search,
// its cancel, the add button and a delete do is the screen's.

#include "app/shell/controls/TitleSearchField.h"
#include "platform/ui/ViewController.h"

#include <QColor>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QImage;

namespace platform {
class CollectionView;
class Menu;
class SearchBar;
} // namespace platform

namespace shelvara {

class PlaceholderContainer;
class PlaceholderView;

class SearchableCardListViewController : public platform::ViewController {
public:
    static constexpr int searchBarMinimumWidth = TitleSearchField::minimumBarWidth;
    static constexpr std::chrono::milliseconds placeholderFade{200};

    // Parts of the screen, for tests.
    platform::CollectionView* collectionView() const { return m_collectionView; }
    PlaceholderContainer* placeholderContainer() const { return m_placeholderContainer; }
    PlaceholderView* placeholderView() const;
    // The placeholder's opacity (1 when no fade was ever applied).
    double placeholderAlpha() const;
    platform::SearchBar* searchBar() const;
    std::shared_ptr<platform::BarButtonItem> addBarButtonItem() const { return m_addBarButtonItem.lock(); }

    // What the user's gestures and commands reach.
    virtual void addDidTap() = 0;
    void searchCommand();
    std::vector<platform::KeyCommand> keyCommands() const override;
    // Installs or removes the search bar for the current width, and the add button.
    void configureSearchBarAndAddButton();

protected:
    // addToolTipKey: the add button's tool tip in the string table; background: the list's colour, asked each
    // time it is applied (it follows the appearance).
    SearchableCardListViewController(const char* addToolTipKey, QColor (*background)());

    QWidget* loadView() override;
    void viewDidResize(const QSize& oldSize, const QSize& newSize) override;

    // The end of viewDidLoad: the placeholder in place, the bar set up and the screen's title.
    void finishLoading(const QString& title);
    // Fades the placeholder in over an empty list (once it has content), out over a full one.
    void fadePlaceholder(bool empty);
    void setPlaceholderContent(const std::optional<QImage>& image, const std::optional<QString>& message);
    // A menu with "Delete" whose action runs only while the screen lives.
    std::shared_ptr<platform::Menu> deleteMenu(std::function<void()> remove);
    // The bar's part of tearDown: the search field lets go of the screen.
    void releaseSearchBar();

    virtual void searchTextDidChange(const QString& text) = 0;
    virtual void searchDidCancel() = 0;

private:
    double referenceWidth();

    const char* m_addToolTipKey;
    QColor (*m_background)();
    platform::CollectionView* m_collectionView = nullptr;
    PlaceholderContainer* m_placeholderContainer = nullptr;
    std::weak_ptr<platform::BarButtonItem> m_addBarButtonItem;
};

} // namespace shelvara

#pragma once
// The Quotes tab screen: one card per quote under a header per book, in one column, or in two balanced
// columns when the screen is at least 500 points wide in the regular size class. Under the title "Quotes"
// it offers a search bar in the navigation bar while the bar is wider than 500 points, an add button, the
// key commands "AddNew" and "Search", and a context menu with "Delete" on each card. Quotes can be dragged
// onto another book's section (a move), and a plain text from another program dropped on a section becomes
// a quote of that book. An empty list shows the presenter's empty state, faded in. The screen decides
// nothing: its presenter does, and the screen forwards every gesture to it.

#include "app/quotes/QuoteCollectionViewCell.h"
#include "app/quotes/QuoteListPresenterProtocol.h"
#include "app/quotes/QuoteListViewProtocol.h"
#include "app/shell/controls/SearchableCardListViewController.h"
#include "platform/ui/CollectionDropDelegate.h"
#include "platform/ui/DiffableDataSource.h"
#include "platform/ui/LayoutEnvironment.h"

#include <chrono>
#include <memory>
#include <vector>

class QMimeData;

namespace shelvara {

class QuoteListViewController : public SearchableCardListViewController,
                                public QuoteListViewProtocol,
                                public platform::CollectionDropDelegate {
    Q_OBJECT
public:
    using DataSource = platform::DiffableDataSource<QuoteSection, Quote>;
    static constexpr int twoColumnsMinimumWidth = 500;
    static constexpr int sideInset = 20;
    static constexpr int spacing = 16;

    QuoteListViewController();
    ~QuoteListViewController() override;

    std::shared_ptr<QuoteListPresenterProtocol> presenter;

    // Whether the list shows two columns at that width of the screen.
    static bool showsTwoColumns(double width, platform::SizeClass sizeClass);
    // The sections with each one's quotes in the order the columns show them (the left column top to
    // bottom, then the right one) and the number of quotes of each column; unchanged in one column.
    struct Arrangement {
        QList<QuoteSectionViewModel> sections;
        std::vector<std::vector<int>> columnCounts; // per section; empty in one column
        bool operator==(const Arrangement& other) const = default;
    };
    static Arrangement arranged(const QList<QuoteSectionViewModel>& sections, bool twoColumns,
                                int columnWidth);

    // Parts of the screen, for tests.
    DataSource* dataSource() const { return m_dataSource.get(); }
    const QList<QuoteSectionViewModel>& originalItems() const { return m_originalItems; }
    const QList<QuoteSectionViewModel>& lastLoadedItems() const { return m_lastLoaded.sections; }
    bool isTwoColumns() const { return m_twoColumns; }
    void setHorizontalSizeClass(platform::SizeClass sizeClass);

    // QuoteListViewProtocol
    void reloadQuotes(const QList<QuoteSectionViewModel>& sections) override;
    void setPlaceholder(const std::optional<QImage>& image, const std::optional<QString>& message) override;
    void tearDown() override;

    // What the user's gestures and commands reach.
    void didSelectItem(const platform::IndexPath& path);
    std::shared_ptr<platform::Menu> contextMenu(const platform::IndexPath& path);
    // The drag data of the quote at the path: its text, and the quote itself for drops on this list.
    QMimeData* dragData(const platform::IndexPath& path) const;
    void addDidTap() override;

    // CollectionDropDelegate: one plain text (from this list or another program), at most the presenter's
    // longest dropped text.
    bool canHandleDrop(const QMimeData* data) override;
    platform::DropOperation dropProposal(const QMimeData* data,
                                         std::optional<platform::IndexPath> destination) override;
    void performDrop(const QMimeData* data, std::optional<platform::IndexPath> destination,
                     platform::DropOperation operation) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidResize(const QSize& oldSize, const QSize& newSize) override;
    void searchTextDidChange(const QString& text) override;
    void searchDidCancel() override;

private:
    // Arranges the sections last handed in for the screen's width and shows them, when that changes them.
    void arrange();
    int columnWidth();
    platform::CollectionLayoutSection layoutSection(int section,
                                                    const platform::LayoutEnvironment& environment);
    // The book the quotes of the section at the drop belong to; below every section, the first section's.
    std::optional<Book> targetBook(std::optional<platform::IndexPath> destination) const;

    std::unique_ptr<DataSource> m_dataSource;
    QuoteCollectionViewCell m_cell;
    platform::SizeClass m_sizeClass = platform::SizeClass::regular;
    bool m_twoColumns = false;
    QList<QuoteSectionViewModel> m_originalItems;
    Arrangement m_lastLoaded;
};

} // namespace shelvara

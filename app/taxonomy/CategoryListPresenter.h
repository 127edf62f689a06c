#pragma once
// Drives the editable list screen for categories: every stored category together with the categories that
// older books still carry as plain names, once each by exact name, in natural order; searchable; a multiple
// selection in the picker, handed back on Save. A deletion reaches the store at once; new categories and
// names wait in memory until editing mode ends, when the whole list is written and the renames are carried
// into the books that still hold plain names. A category is never renamed to another's name: such a
// rename goes back to the old name (the error feedback says why), and a new category named like another is
// dropped. A failed write gives the error feedback and shows the categories as stored, the names that were
// not stored kept in their rows to be saved again (renames not yet carried into the books are carried by
// the next save); a failed read ends the list through its CategoryAdding role. Main thread only;
// repository answers move to the main queue before they touch the lists.

#include "app/shell/flow/SavingState.h"
#include "app/taxonomy/CategoryAdding.h"
#include "app/taxonomy/CategoryListPresenterDelegate.h"
#include "app/taxonomy/InsertListPresenterProtocol.h"
#include "app/taxonomy/InsertListViewProtocol.h"
#include "kit/persistence/BookListRequest.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/LocalCategoryRepository.h"
#include "kit/services/FeedbackService.h"

#include <QHash>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

namespace shelvara {

class CategoryListPresenter : public InsertListPresenterProtocol,
                              public std::enable_shared_from_this<CategoryListPresenter> {
public:
    // A rename not yet carried into the books: the category before its first rename since the last save
    // (the name books still carry; empty for a category added meanwhile) and with its latest name.
    struct Rename {
        Category old{QString(), QString()};
        Category renamed{QString(), QString()};
        bool operator==(const Rename& other) const = default;
    };

    CategoryListPresenter(QList<Category> selectedCategories, bool selectable,
                          std::shared_ptr<LocalCategoryRepository> localCategoryRepository,
                          std::shared_ptr<LocalBookRepository> localBookRepository,
                          std::shared_ptr<FeedbackService> feedbackService,
                          std::shared_ptr<CategoryAdding> categoryAddingCoordinator);

    void setDelegate(std::weak_ptr<CategoryListPresenterDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    std::shared_ptr<CategoryListPresenterDelegate> delegate() const { return m_delegate.lock(); }

    // State, for the screen's collaborators and for tests.
    bool selectable() const { return m_selectable; }
    const std::optional<QString>& currentSearch() const { return m_search; }
    const QList<Category>& allCategories() const { return m_allCategories; }
    const QList<Category>& filteredCategories() const { return m_filteredCategories; }
    const QList<Category>& selectedCategories() const { return m_selectedCategories; }
    const QHash<QString, Rename>& categoriesToUpdate() const { return m_categoriesToUpdate; }

    // InsertListPresenterProtocol
    void attach(const std::shared_ptr<InsertListViewProtocol>& view) override;
    void detachView() override;
    void search(const QString& text) override;
    void cancelSearch() override;
    void done() override;
    void didSelect(const InsertItem& item) override;
    void add(const InsertItem& item) override;
    void update(const InsertItem& item) override;
    void remove(const InsertItem& item) override;
    void editingDidChange(bool isEditing) override;
    bool isSelected(const InsertItem& item) const override;

    // Shows the categories of the search on the screen.
    virtual void reloadView();

private:
    // Reads the stored categories and the books' plain names, lists them (didLoad), then runs `loaded`; a
    // failed read runs `failed` instead.
    void load(std::function<void(CategoryListPresenter&)> loaded,
              std::function<void(CategoryListPresenter&, const platform::Error&)> failed);
    void didLoad(const QList<Category>& stored, const QList<Book>& books);
    // Renames that would give a category another's name go back; new categories named like another go.
    void refuseTakenNames();
    // Reads the books that carry plain names, changes those the change applies to (it answers whether it
    // changed the book) and writes them, the screen saving meanwhile; the completion runs on the main queue
    // with the outcome, a failure told by the error feedback.
    void rewriteOldBooks(std::function<bool(Book&)> change, std::function<void(bool written)> completion);
    std::optional<Category> find(const QString& id) const;
    void fail(const platform::Error& error);
    // A write failed (its saving not yet ended): the list shows the categories as stored, and the names
    // edited and not stored stay in their rows, unsaved, to be saved again; one notice.
    // `deleted`: the name of an entry whose delete failed (it is listed again), for the notice.
    void showStored(const platform::Error& error, const QString& deleted = {});
    void finish();

    std::weak_ptr<InsertListViewProtocol> m_view;
    SavingState m_saving;
    std::shared_ptr<LocalCategoryRepository> m_localCategoryRepository;
    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    std::shared_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<CategoryAdding> m_categoryAddingCoordinator;
    std::weak_ptr<CategoryListPresenterDelegate> m_delegate;
    bool m_selectable;
    std::optional<QString> m_search;
    QList<Category> m_allCategories;
    QList<Category> m_filteredCategories;
    QList<Category> m_selectedCategories;
    QHash<QString, Rename> m_categoriesToUpdate;
    BookListRequest m_oldCategoriesRequest;
};

} // namespace shelvara

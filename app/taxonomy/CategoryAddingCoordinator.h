#pragma once
// The category picker of the book form: shows the editable list of categories (selectable, several at
// once) in its navigation controller, hands the categories confirmed with Save to its delegate, and tells
// its parent when it is over (Save, the sheet closed by the user, the list giving up after a store failure,
// the list leaving the navigation stack). A flow opens it over itself with
//     CategoryAddingCoordinator::startPicker(*this, repositoryFactory, book.categoryList, presenter);

#include "app/shell/flow/CategoryAddingCoordinatorDelegate.h"
#include "app/taxonomy/CategoryAdding.h"
#include "app/taxonomy/CategoryListPresenterDelegate.h"
#include "app/taxonomy/ListPickerCoordinator.h"

#include <QList>
#include <memory>

namespace shelvara {

class CategoryAddingCoordinator : public ListPickerCoordinator,
                                  public CategoryAdding,
                                  public CategoryListPresenterDelegate {
public:
    CategoryAddingCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                              std::shared_ptr<RepositoryFactory> repositoryFactory,
                              QList<Category> selectedCategories, bool selectable);

    void setDelegate(std::weak_ptr<CategoryAddingCoordinatorDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    std::shared_ptr<CategoryAddingCoordinatorDelegate> delegate() const { return m_delegate.lock(); }
    const QList<Category>& selectedCategories() const { return m_selectedCategories; }

    // Opens the picker (selectable) over the parent flow in a new navigation controller: the parent keeps
    // it among its children and closes its sheet when it reports that it is over. The delegate is held
    // weakly.
    static std::shared_ptr<CategoryAddingCoordinator>
    startPicker(Coordinator& parent, std::shared_ptr<RepositoryFactory> repositoryFactory,
                QList<Category> selectedCategories,
                std::weak_ptr<CategoryAddingCoordinatorDelegate> delegate);

    void start() override;
    // CategoryAdding: pops the list and reports the flow finished; the delegate hears nothing.
    void finish() override;
    // CategoryListPresenterDelegate: the delegate gets the categories, then the parent hears that the flow
    // is over.
    void categoryListDidFinish(const QList<Category>& selectedCategories) override;

protected:
    bool isList(const platform::ViewController& screen) const override;

private:
    QList<Category> m_selectedCategories;
    std::weak_ptr<CategoryAddingCoordinatorDelegate> m_delegate;
};

} // namespace shelvara

#pragma once
// The author picker of the book form: shows the author list (selectable) in its navigation controller,
// hands the authors confirmed with Save (once all of them are stored) to its delegate, and tells its
// parent when it is over (Save, the sheet closed by the user, the list giving up after a store failure, the
// list leaving the navigation stack). A flow opens it over itself with
//     AuthorAddingCoordinator::startPicker(*this, repositoryFactory, book.authorList, presenter);

#include "app/shell/flow/AuthorAddingCoordinatorDelegate.h"
#include "app/taxonomy/AuthorAdding.h"
#include "app/taxonomy/AuthorListPresenterDelegate.h"
#include "app/taxonomy/ListPickerCoordinator.h"

#include <QList>
#include <memory>

namespace shelvara {

class AuthorAddingCoordinator : public ListPickerCoordinator,
                                public AuthorAdding,
                                public AuthorListPresenterDelegate {
public:
    AuthorAddingCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                            std::shared_ptr<RepositoryFactory> repositoryFactory,
                            QList<Author> selectedAuthors, bool selectable);

    void setDelegate(std::weak_ptr<AuthorAddingCoordinatorDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    std::shared_ptr<AuthorAddingCoordinatorDelegate> delegate() const { return m_delegate.lock(); }
    const QList<Author>& selectedAuthors() const { return m_selectedAuthors; }

    // Opens the picker (selectable) over the parent flow in a new navigation controller: the parent keeps
    // it among its children and closes its sheet when it reports that it is over. The delegate is held
    // weakly.
    static std::shared_ptr<AuthorAddingCoordinator>
    startPicker(Coordinator& parent, std::shared_ptr<RepositoryFactory> repositoryFactory,
                QList<Author> selectedAuthors, std::weak_ptr<AuthorAddingCoordinatorDelegate> delegate);

    void start() override;
    // AuthorAdding: pops the list and reports the flow finished; the delegate hears nothing.
    void finish() override;
    // AuthorListPresenterDelegate: the delegate gets the authors, then the parent hears that the flow is
    // over.
    void authorListDidFinish(const QList<Author>& selectedAuthors) override;

protected:
    bool isList(const platform::ViewController& screen) const override;

private:
    QList<Author> m_selectedAuthors;
    std::weak_ptr<AuthorAddingCoordinatorDelegate> m_delegate;
};

} // namespace shelvara

#pragma once
// The tag picker: shows the tag list (selectable) in its navigation controller, hands the tags confirmed
// with Save to its delegate, and tells its parent when it is over (Save, the sheet closed by the user, the
// list giving up after a store failure, the list leaving the navigation stack). A flow opens it over itself
// with
//     TaggingCoordinator::startPicker(*this, repositoryFactory, book.tagList, presenter);

#include "app/shell/flow/TaggingCoordinatorDelegate.h"
#include "app/taxonomy/ListPickerCoordinator.h"
#include "app/taxonomy/TagListPresenterDelegate.h"
#include "app/taxonomy/Tagging.h"

#include <QList>
#include <memory>

namespace shelvara {

class TaggingCoordinator : public ListPickerCoordinator, public Tagging, public TagListPresenterDelegate {
public:
    TaggingCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                       std::shared_ptr<RepositoryFactory> repositoryFactory, QList<Tag> selectedTags,
                       bool selectable);

    void setDelegate(std::weak_ptr<TaggingCoordinatorDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<TaggingCoordinatorDelegate> delegate() const { return m_delegate.lock(); }
    const QList<Tag>& selectedTags() const { return m_selectedTags; }

    // Opens the picker (selectable) over the parent flow in a new navigation controller: the parent keeps
    // it among its children and closes its sheet when it reports that it is over. The delegate is held
    // weakly.
    static std::shared_ptr<TaggingCoordinator>
    startPicker(Coordinator& parent, std::shared_ptr<RepositoryFactory> repositoryFactory,
                QList<Tag> selectedTags, std::weak_ptr<TaggingCoordinatorDelegate> delegate);

    void start() override;
    // Tagging: pops the list and reports the flow finished; the delegate hears nothing.
    void finish() override;
    // TagListPresenterDelegate: the delegate gets the tags, then the parent hears that the flow is over.
    void tagListDidFinish(const QList<Tag>& selectedTags) override;

protected:
    bool isList(const platform::ViewController& screen) const override;

private:
    QList<Tag> m_selectedTags;
    std::weak_ptr<TaggingCoordinatorDelegate> m_delegate;
};

} // namespace shelvara

#pragma once
// Drives the tag list: every stored tag in natural order of name, searchable, editable in place and, when
// the list is a picker, a multiple selection handed back on Save. Tags are read once when the view
// attaches; new tags, names and colours wait in memory until editing mode ends, when every named tag is
// written; a deletion reaches the store at once. A failed write gives the error feedback and shows the tags
// as stored, the edits that were not stored kept in their rows to be saved again; a failed read ends the
// list through its Tagging role. Main thread only; repository answers move to the main queue first.

#include "app/shell/flow/SavingState.h"
#include "app/taxonomy/TagListPresenterDelegate.h"
#include "app/taxonomy/TagListPresenterProtocol.h"
#include "app/taxonomy/TagListViewProtocol.h"
#include "app/taxonomy/Tagging.h"
#include "kit/persistence/LocalTagRepository.h"
#include "kit/services/FeedbackService.h"

#include <QHash>
#include <QList>
#include <memory>
#include <optional>

namespace shelvara {

class TagListPresenter : public TagListPresenterProtocol,
                         public std::enable_shared_from_this<TagListPresenter> {
public:
    TagListPresenter(QList<Tag> selectedTags, bool selectable,
                     std::shared_ptr<LocalTagRepository> localTagRepository,
                     std::shared_ptr<FeedbackService> feedbackService,
                     std::shared_ptr<Tagging> taggingCoordinator);

    void setDelegate(std::weak_ptr<TagListPresenterDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<TagListPresenterDelegate> delegate() const { return m_delegate.lock(); }

    // State, for the screen's collaborators and for tests.
    bool selectable() const { return m_selectable; }
    const std::optional<QString>& currentSearch() const { return m_search; }
    const QList<Tag>& allTags() const { return m_allTags; }
    const QList<Tag>& filteredTags() const { return m_filteredTags; }
    const QList<Tag>& selectedTags() const { return m_selectedTags; }

    // TagListPresenterProtocol
    void attach(const std::shared_ptr<TagListViewProtocol>& view) override;
    void detachView() override;
    void search(const QString& text) override;
    void cancelSearch() override;
    void done() override;
    void didSelect(const Tag& tag) override;
    void add(const Tag& tag) override;
    void update(const Tag& tag) override;
    void remove(const Tag& tag) override;
    void editingDidChange(bool isEditing) override;
    bool isSelected(const Tag& tag) const override;

private:
    void reloadView();
    void fail(const platform::Error& error);
    // A write failed (its saving not yet ended): the list shows the tags as stored, and the names and
    // colours edited and not stored stay in their rows, unsaved, to be saved again; one notice.
    // `deleted`: the name of an entry whose delete failed (it is listed again), for the notice.
    void showStored(const platform::Error& error, const QString& deleted = {});

    std::weak_ptr<TagListViewProtocol> m_view;
    SavingState m_saving;
    std::shared_ptr<LocalTagRepository> m_localTagRepository;
    std::shared_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<Tagging> m_taggingCoordinator;
    std::weak_ptr<TagListPresenterDelegate> m_delegate;
    bool m_selectable;
    std::optional<QString> m_search;
    QList<Tag> m_allTags;
    QList<Tag> m_filteredTags;
    QList<Tag> m_selectedTags;
    // Each tag as the store has it (read when loading, or written since), by identifier: a tag whose name
    // was erased goes back to it in the selection.
    QHash<QString, Tag> m_stored;
};

} // namespace shelvara

/*
 * Keeps an in-memory copy of the tags and works on it while the store answers asynchronously. The
 * full list feeds the filtered one, which is what the view is sent; the selection is a separate
 * list, and a table by identifier holds the tags as last read or written. Edits change the lists
 * first. Deleting a tag and ending editing mode then start a write, and a failed write goes
 * through showStored, which reads the store again and sorts out which edits are still unsaved.
 * Each write opens a saving state that its answer must close once.
 */
#include "app/taxonomy/TagListPresenter.h"

#include "app/shell/flow/NotSaved.h"
#include "app/shell/flow/OnMain.h"
#include "kit/model/NaturalOrder.h"
#include "kit/model/TextHelpers.h"
#include "platform/core/Localized.h"

namespace shelvara {

namespace {

// A tag with an empty name (one just added) matches every search, so that it stays in view.
bool matches(const Tag& tag, const QString& search) {
    // The search text must already be lowercased, since just the name is lowercased here: "nov"
    // finds "Novel", but "Nov" would find nothing.
    return tag.name().isEmpty() || TextHelpers::lowercased(tag.name()).contains(search);
}

// The first element with the tag's identifier takes its name and colour.
void rename(QList<Tag>& tags, const Tag& tag) {
    // An identifier that is not in the list leaves it unchanged, so callers can pass a list
    // without checking it first. The book count is left alone.
    for (Tag& element : tags)
        if (element.id() == tag.id()) {
            element.setName(tag.name());
            element.setColor(tag.color());
            return;
        }
}

// Compares identifiers rather than whole tags, so a row's edited copy still removes the element
// with the older name.
void removeId(QList<Tag>& tags, const QString& id) {
    tags.removeIf([&id](const Tag& element) { return element.id() == id; });
}

} // namespace

TagListPresenter::TagListPresenter(QList<Tag> selectedTags, bool selectable,
                                   std::shared_ptr<LocalTagRepository> localTagRepository,
                                   std::shared_ptr<FeedbackService> feedbackService,
                                   std::shared_ptr<Tagging> taggingCoordinator)
    : m_localTagRepository(std::move(localTagRepository)), m_feedbackService(std::move(feedbackService)),
      m_taggingCoordinator(std::move(taggingCoordinator)), m_selectable(selectable),
      m_selectedTags(std::move(selectedTags)) {}

// The presenter must already be held by a shared_ptr, otherwise weak_from_this gives an empty
// pointer. The weak capture keeps a pending read from prolonging the presenter's life.
void TagListPresenter::attach(const std::shared_ptr<TagListViewProtocol>& view) {
    m_view = view;
    if (view) {
        view->setLeftTitle(platform::Localized::string(QStringLiteral("Tags")));
        view->updateSaveButton(m_selectable);
    }
    m_localTagRepository->fetch(std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt,
                                [weak = weak_from_this()](platform::Result<QList<Tag>> result) {
                                    onMain(weak, [result = std::move(result)](TagListPresenter& self) {
                                        if (!result) {
                                            self.fail(result.error());
                                            return;
                                        }
                                        // The captured result is const inside this lambda, so the
                                        // list is copied before it is sorted in place.
                                        QList<Tag> tags = *result;
                                        NaturalOrder::sort(tags, [](const Tag& tag) { return tag.name(); });
                                        self.m_allTags = tags;
                                        self.m_filteredTags = tags;
                                        for (const Tag& tag : tags)
                                            self.m_stored.insert(tag.id(), tag);
                                        self.reloadView();
                                    });
                                });
}

// Work in progress goes on without a view: later answers still update the lists, and reloadView
// does nothing.
void TagListPresenter::detachView() {
    m_view.reset();
}

// Filters from the full list, not from the previous matches, so shortening "nov" to "no" brings
// tags back.
void TagListPresenter::search(const QString& text) {
    const QString lowered = TextHelpers::lowercased(text);
    m_search = lowered;
    if (lowered.isEmpty()) {
        m_filteredTags = m_allTags;
    } else {
        m_filteredTags.clear();
        for (const Tag& tag : m_allTags)
            if (matches(tag, lowered))
                m_filteredTags.append(tag);
    }
    reloadView();
}

void TagListPresenter::cancelSearch() {
    m_filteredTags = m_allTags;
    reloadView();
    m_search.reset();
}

// The delegate is held weakly; when it is gone, the selection is handed to nobody.
void TagListPresenter::done() {
    if (auto delegate = m_delegate.lock())
        delegate->tagListDidFinish(m_selectedTags);
}

// A second tap undoes the first. A newly chosen tag goes to the end, which keeps the order
// promised to the delegate.
void TagListPresenter::didSelect(const Tag& tag) {
    if (m_selectedTags.contains(tag))
        removeId(m_selectedTags, tag.id());
    else
        m_selectedTags.append(tag);
    m_feedbackService->feedbackOnTap();
}

bool TagListPresenter::isSelected(const Tag& tag) const {
    return m_selectedTags.contains(tag);
}

// Sends no reload, so a tag being renamed during a search keeps its row even when its new name no
// longer matches. The stored table is left alone too: it changes when a write succeeds, and until
// then it holds the name to fall back on.
void TagListPresenter::update(const Tag& tag) {
    // Naming or colouring a tag chooses it.
    const bool chosen = std::any_of(m_selectedTags.begin(), m_selectedTags.end(),
                                    [&tag](const Tag& element) { return element.id() == tag.id(); });
    if (!chosen)
        m_selectedTags.append(tag);
    rename(m_allTags, tag);
    rename(m_filteredTags, tag);
    rename(m_selectedTags, tag);
}

void TagListPresenter::add(const Tag& tag) {
    // One unnamed new tag at a time, on top. (A stored tag without a name, which another program may have
    // written, does not count: it would block adding for good.)
    if (!m_filteredTags.isEmpty() && m_filteredTags.first().name().isEmpty() &&
        !m_stored.contains(m_filteredTags.first().id()))
        return;
    // The tag goes into the filtered list directly, so it shows on top even during a search. It
    // joins neither the selection nor the stored table yet.
    m_allTags.prepend(tag);
    m_filteredTags.prepend(tag);
    reloadView();
}

void TagListPresenter::remove(const Tag& tag) {
    removeId(m_allTags, tag.id());
    removeId(m_filteredTags, tag.id());
    removeId(m_selectedTags, tag.id());
    m_stored.remove(tag.id());
    reloadView();
    // Begun before the request, so that the answer cannot end a saving state that has not started.
    m_saving.begin(m_view.lock());
    m_localTagRepository->remove(tag,
                                 [weak = weak_from_this(), name = tag.name()](platform::Result<bool> result) {
                                     onMain(weak, [result = std::move(result), name](TagListPresenter& self) {
                                         if (!result) {
                                             // Returns without ending the saving state, because
                                             // showStored ends it once its own read has answered.
                                             self.showStored(result.error(), name);
                                             return;
                                         }
                                         self.m_saving.end(self.m_view.lock());
                                         self.m_feedbackService->feedback(result);
                                     });
                                 });
}

void TagListPresenter::editingDidChange(bool isEditing) {
    if (isEditing)
        return;
    // Unnamed tags are dropped: a new one is never stored, a stored one keeps its stored name (and is only
    // hidden until the list opens again).
    m_allTags.removeIf([](const Tag& tag) { return tag.name().isEmpty(); });
    // A chosen tag whose name was erased goes back to the store's tag, or out of the selection when it was
    // never stored, so that the book is never given a nameless tag.
    for (qsizetype index = m_selectedTags.size() - 1; index >= 0; --index) {
        // Runs from the end so that removing an element does not shift those still to be visited:
        // with three tags, dropping index 2 leaves 1 and 0 in place.
        if (!m_selectedTags.at(index).name().isEmpty())
            continue;
        const auto stored = m_stored.constFind(m_selectedTags.at(index).id());
        if (stored != m_stored.constEnd())
            m_selectedTags[index] = *stored;
        else
            m_selectedTags.removeAt(index);
    }
    // The filtered list still holds the unnamed rows removed above; searching again rebuilds it
    // and reloads the view.
    search(m_search.value_or(QString()));
    // A copy, because the list may change before the answer arrives. If "Poetry" is sent and then
    // retyped as "Poems", the stored table must record "Poetry".
    const QList<Tag> written = m_allTags;
    m_saving.begin(m_view.lock());
    m_localTagRepository->insert(written, [weak = weak_from_this(), written](platform::Result<bool> result) {
        onMain(weak, [result = std::move(result), written](TagListPresenter& self) {
            if (!result) {
                self.showStored(result.error());
                return;
            }
            self.m_saving.end(self.m_view.lock());
            for (const Tag& tag : written)
                self.m_stored.insert(tag.id(), tag);
        });
    });
}

void TagListPresenter::showStored(const platform::Error& error, const QString& deleted) {
    // The tags as edited: what differs from the store is kept, unsaved.
    const QList<Tag> edited = m_allTags;
    m_localTagRepository->fetch(
        std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt,
        [weak = weak_from_this(), error, edited, deleted](platform::Result<QList<Tag>> result) {
            onMain(weak, [error, edited, deleted, result = std::move(result)](TagListPresenter& self) {
                // Closes the saving state begun by remove or editingDidChange, whether or not this
                // read succeeds.
                self.m_saving.end(self.m_view.lock());
                if (!result) {
                    // Reports the error of the write that led here, not that of this read.
                    self.fail(error);
                    return;
                }
                QList<Tag> tags = *result;
                NaturalOrder::sort(tags, [](const Tag& tag) { return tag.name(); });
                // Emptied first, so that tags the store no longer has do not count as stored.
                self.m_stored.clear();
                for (const Tag& tag : tags)
                    self.m_stored.insert(tag.id(), tag);
                QList<Tag> unsaved;
                // Say the store has "Art" and "Bio", and the edited list has a new "Maps", "Art"
                // and "Biology". The rows become an unnamed one, "Art" and "Bio"; the unsaved
                // edits are "Maps" and "Biology".
                for (const Tag& tag : edited) {
                    const auto stored = self.m_stored.constFind(tag.id());
                    if (stored == self.m_stored.constEnd()) {
                        // A new tag gets its row back, unnamed as when it was added.
                        if (tag.name().isEmpty())
                            continue;
                        tags.prepend(Tag(tag.id(), QString(), tag.color(), 0));
                        unsaved.append(tag);
                    } else if (stored->name() != tag.name() || stored->color() != tag.color()) {
                        unsaved.append(tag);
                    }
                }
                self.m_allTags = tags;
                self.m_filteredTags = tags;
                self.m_search.reset();
                self.reloadView();
                QStringList names;
                for (const Tag& tag : unsaved)
                    names << tag.name();
                self.m_feedbackService->feedback(platform::fail(listNotSavedError(error, deleted, names)));
                // Must follow the reload, which puts in place the rows that take these edits.
                if (auto view = self.m_view.lock())
                    view->keepUnsavedEdits(unsaved);
            });
        });
}

void TagListPresenter::reloadView() {
    if (auto view = m_view.lock())
        view->reload(m_filteredTags, true);
}

void TagListPresenter::fail(const platform::Error& error) {
    m_feedbackService->feedback(platform::fail(error));
    m_taggingCoordinator->finish();
}

} // namespace shelvara

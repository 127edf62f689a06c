#include "app/taxonomy/CategoryListPresenter.h"

#include "app/shell/flow/NotSaved.h"
#include "app/shell/flow/OnMain.h"
#include "kit/model/Hasher.h"
#include "kit/model/NaturalOrder.h"
#include "kit/model/TextHelpers.h"
#include "platform/core/Localized.h"

#include <QSet>
#include <algorithm>

namespace shelvara {

namespace {

// Names compare exactly: case and accents count (composed and decomposed accents are one name).
bool hasName(const QList<Category>& categories, const QString& name) {
    return std::any_of(categories.begin(), categories.end(),
                       [&name](const Category& category) { return textEquals(category.name(), name); });
}

// The identifier each listed name is shown under, by canonical name.
QHash<QString, QString> listedIds(const QList<Category>& categories) {
    QHash<QString, QString> ids;
    ids.reserve(categories.size());
    for (const Category& category : categories)
        ids.insert(canonicalText(category.name()), category.id());
    return ids;
}

void renameFirst(QList<Category>& categories, const QString& id, const QString& name) {
    for (Category& category : categories)
        if (category.id() == id) {
            category.setName(name);
            return;
        }
}

void removeId(QList<Category>& categories, const QString& id) {
    categories.removeIf([&id](const Category& category) { return category.id() == id; });
}

} // namespace

CategoryListPresenter::CategoryListPresenter(QList<Category> selectedCategories, bool selectable,
                                             std::shared_ptr<LocalCategoryRepository> localCategoryRepository,
                                             std::shared_ptr<LocalBookRepository> localBookRepository,
                                             std::shared_ptr<FeedbackService> feedbackService,
                                             std::shared_ptr<CategoryAdding> categoryAddingCoordinator)
    : m_localCategoryRepository(std::move(localCategoryRepository)),
      m_localBookRepository(std::move(localBookRepository)), m_feedbackService(std::move(feedbackService)),
      m_categoryAddingCoordinator(std::move(categoryAddingCoordinator)), m_selectable(selectable),
      m_selectedCategories(std::move(selectedCategories)),
      m_oldCategoriesRequest(BookListRequest::Books::withLegacyCategories()) {}

void CategoryListPresenter::attach(const std::shared_ptr<InsertListViewProtocol>& view) {
    m_view = view;
    if (view) {
        view->setLeftTitle(platform::Localized::string(QStringLiteral("Categories")));
        view->updateSaveButton(m_selectable);
        view->setMultipleSelection(true);
    }
    load([](CategoryListPresenter&) {},
         [](CategoryListPresenter& self, const platform::Error& error) { self.fail(error); });
}

void CategoryListPresenter::load(std::function<void(CategoryListPresenter&)> loaded,
                                 std::function<void(CategoryListPresenter&, const platform::Error&)> failed) {
    auto categories = m_localCategoryRepository;
    const auto weak = weak_from_this();
    auto failure = [weak, failed](const platform::Error& error) {
        onMain(weak, [error, failed](CategoryListPresenter& self) { failed(self, error); });
    };
    m_localBookRepository->fetch(m_oldCategoriesRequest, [categories, weak, failure,
                                                          loaded](platform::Result<QList<Book>> books) {
        if (!books) {
            failure(books.error());
            return;
        }
        categories->fetch(std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt,
                          [weak, failure, loaded, books = *books](platform::Result<QList<Category>> stored) {
                              if (!stored) {
                                  failure(stored.error());
                                  return;
                              }
                              onMain(weak, [stored = *stored, books, loaded](CategoryListPresenter& self) {
                                  self.didLoad(stored, books);
                                  loaded(self);
                              });
                          });
    });
}

void CategoryListPresenter::didLoad(const QList<Category>& stored, const QList<Book>& books) {
    // Stored categories first, then the plain names of older books, then the caller's categories; the
    // first of each exact name wins, with its identifier.
    // A blank name (an old book's list may hold one) is no category: it is not listed, where it would stand
    // on top as an unnamed row and block adding.
    QList<Category> list;
    QSet<QString> listed;
    const auto append = [&list, &listed](const Category& category) {
        const QString key = canonicalText(category.name());
        if (!category.name().isEmpty() && !listed.contains(key)) {
            listed.insert(key);
            list.append(category);
        }
    };
    for (const Category& category : stored)
        append(category);
    for (const Book& book : books)
        for (const Category& category : book.categoryList)
            append(category);
    for (const Category& category : m_selectedCategories)
        append(category);
    NaturalOrder::sort(list, [](const Category& category) { return category.name(); });
    m_allCategories = list;
    m_filteredCategories = list;
    const QHash<QString, QString> ids = listedIds(list);
    for (Category& selected : m_selectedCategories)
        selected.setId(ids.value(canonicalText(selected.name()), selected.id()));
    reloadView();
}

void CategoryListPresenter::detachView() {
    m_view.reset();
}

void CategoryListPresenter::search(const QString& text) {
    const QString lowered = TextHelpers::lowercased(text);
    m_search = lowered;
    if (lowered.isEmpty()) {
        m_filteredCategories = m_allCategories;
    } else {
        m_filteredCategories.clear();
        for (const Category& category : m_allCategories)
            if (TextHelpers::lowercased(category.name()).contains(lowered))
                m_filteredCategories.append(category);
    }
    reloadView();
}

void CategoryListPresenter::cancelSearch() {
    m_filteredCategories = m_allCategories;
    reloadView();
    m_search.reset();
}

void CategoryListPresenter::done() {
    if (auto delegate = m_delegate.lock())
        delegate->categoryListDidFinish(m_selectedCategories);
}

std::optional<Category> CategoryListPresenter::find(const QString& id) const {
    for (const Category& category : m_allCategories)
        if (category.id() == id)
            return category;
    return std::nullopt;
}

void CategoryListPresenter::didSelect(const InsertItem& item) {
    const auto category = find(item.id());
    if (!category)
        return;
    if (m_selectedCategories.contains(*category))
        removeId(m_selectedCategories, category->id());
    else
        m_selectedCategories.append(*category);
    m_feedbackService->feedbackOnTap();
}

bool CategoryListPresenter::isSelected(const InsertItem& item) const {
    return std::any_of(m_selectedCategories.begin(), m_selectedCategories.end(),
                       [&item](const Category& category) { return category.id() == item.id(); });
}

void CategoryListPresenter::add(const InsertItem& item) {
    if (!m_filteredCategories.isEmpty() && m_filteredCategories.first().name().isEmpty())
        return; // an unnamed new category is already waiting on top
    const Category category(item.id(), item.name());
    m_allCategories.prepend(category);
    m_filteredCategories.prepend(category);
    reloadView();
}

void CategoryListPresenter::update(const InsertItem& item) {
    const Category renamed(item.id(), item.name());
    auto pending = m_categoriesToUpdate.find(item.id());
    if (pending != m_categoriesToUpdate.end()) {
        pending->renamed = renamed;
    } else if (const auto current = find(item.id())) {
        m_categoriesToUpdate.insert(item.id(), Rename{*current, renamed});
    }
    renameFirst(m_allCategories, item.id(), renamed.name());
    renameFirst(m_filteredCategories, item.id(), renamed.name());
    renameFirst(m_selectedCategories, item.id(), renamed.name());
}

void CategoryListPresenter::remove(const InsertItem& item) {
    const auto deleted = find(item.id());
    if (!deleted)
        return;
    removeId(m_allCategories, deleted->id());
    removeId(m_filteredCategories, deleted->id());
    removeId(m_selectedCategories, deleted->id());
    // Books still carry the name from before an unsaved rename.
    QString strip = deleted->name();
    if (auto pending = m_categoriesToUpdate.constFind(deleted->id());
        pending != m_categoriesToUpdate.constEnd()) {
        strip = pending->old.name();
        m_categoriesToUpdate.erase(pending);
    }
    reloadView();
    m_saving.begin(m_view.lock());
    m_localCategoryRepository->remove(
        *deleted, [weak = weak_from_this(), strip, name = deleted->name()](platform::Result<bool> result) {
            onMain(weak, [result = std::move(result), strip, name](CategoryListPresenter& self) {
                if (!result) {
                    self.showStored(result.error(), name);
                    return;
                }
                self.m_feedbackService->feedback(result);
                // A category added since loading was never on a book.
                if (!strip.isEmpty())
                    self.rewriteOldBooks(
                        [strip](Book& book) {
                            if (!hasName(book.categoryList, strip))
                                return false;
                            book.categoryList.removeIf([&strip](const Category& category) {
                                return textEquals(category.name(), strip);
                            });
                            return true;
                        },
                        {});
                self.m_saving.end(self.m_view.lock());
            });
        });
}

void CategoryListPresenter::refuseTakenNames() {
    // Repeats until no two categories share a name, since a rename that goes back may meet another.
    for (bool changed = true; changed;) {
        changed = false;
        for (qsizetype index = 0; index < m_allCategories.size() && !changed; ++index) {
            const Category category = m_allCategories.at(index);
            const auto pending = m_categoriesToUpdate.constFind(category.id());
            if (pending == m_categoriesToUpdate.constEnd())
                continue; // unchanged categories keep their names
            const bool taken = std::any_of(
                m_allCategories.begin(), m_allCategories.end(), [&category](const Category& other) {
                    return other.id() != category.id() && textEquals(other.name(), category.name());
                });
            if (!taken)
                continue;
            const bool added = pending->old.name().isEmpty();
            const QString oldName = pending->old.name();
            m_categoriesToUpdate.erase(pending);
            if (added) {
                removeId(m_allCategories, category.id());
                removeId(m_selectedCategories, category.id());
            } else {
                renameFirst(m_allCategories, category.id(), oldName);
                renameFirst(m_selectedCategories, category.id(), oldName);
                // The user learns why the typed name did not stay.
                m_feedbackService->feedback(
                    platform::fail(platform::Error::generic(platform::Localized::format(
                        QStringLiteral("CategoryNameTaken"), {category.name(), oldName}))));
            }
            changed = true;
        }
    }
}

void CategoryListPresenter::editingDidChange(bool isEditing) {
    if (isEditing)
        return;
    // Unnamed categories are dropped: a new one is never stored, a listed one keeps the name the store and
    // the books have (and is only hidden until the list opens again); in the selection it keeps that name.
    for (const Category& category : m_allCategories) {
        if (!category.name().isEmpty())
            continue;
        auto pending = m_categoriesToUpdate.find(category.id());
        const QString oldName = pending != m_categoriesToUpdate.end() ? pending->old.name() : QString();
        if (pending != m_categoriesToUpdate.end())
            m_categoriesToUpdate.erase(pending);
        if (oldName.isEmpty())
            removeId(m_selectedCategories, category.id());
        else
            renameFirst(m_selectedCategories, category.id(), oldName);
    }
    m_allCategories.removeIf([](const Category& category) { return category.name().isEmpty(); });
    refuseTakenNames();
    search(m_search.value_or(QString()));
    // The renames written now; books that carry an old name as text get the new category. A category
    // added since loading (its old name empty) is on no book, and a rename back to the old name changes
    // nothing.
    const QHash<QString, Rename> renames = m_categoriesToUpdate;
    QHash<QString, Category> byOldName;
    for (const Rename& rename : renames)
        if (!rename.old.name().isEmpty() && !rename.renamed.name().isEmpty() &&
            !textEquals(rename.old.name(), rename.renamed.name()))
            byOldName.insert(rename.old.name(), rename.renamed);
    const auto weak = weak_from_this();
    m_saving.begin(m_view.lock());
    m_localCategoryRepository->insert(
        m_allCategories, [weak, renames, byOldName](platform::Result<bool> result) {
            onMain(weak, [result = std::move(result), renames, byOldName](CategoryListPresenter& self) {
                if (!result) {
                    self.showStored(result.error());
                    return;
                }
                // The saving ends once the books carry the new names too.
                const auto ended = [&self] { self.m_saving.end(self.m_view.lock()); };
                const auto applied = [weak = self.weak_from_this(), renames](bool written) {
                    auto presenter = weak.lock();
                    if (!presenter || !written)
                        return;
                    // Renames recorded meanwhile stay for the next save.
                    for (auto rename = renames.constBegin(); rename != renames.constEnd(); ++rename) {
                        auto current = presenter->m_categoriesToUpdate.find(rename.key());
                        if (current != presenter->m_categoriesToUpdate.end() && *current == rename.value())
                            presenter->m_categoriesToUpdate.erase(current);
                    }
                };
                // Without a rename to carry there is no book to read.
                if (byOldName.isEmpty()) {
                    applied(true);
                    ended();
                    return;
                }
                self.rewriteOldBooks(
                    [byOldName](Book& book) {
                        bool changed = false;
                        for (Category& category : book.categoryList)
                            for (auto entry = byOldName.constBegin(); entry != byOldName.constEnd(); ++entry)
                                if (textEquals(category.name(), entry.key())) {
                                    category = entry.value();
                                    changed = true;
                                    break;
                                }
                        return changed;
                    },
                    applied);
                ended();
            });
        });
}

void CategoryListPresenter::rewriteOldBooks(std::function<bool(Book&)> change,
                                            std::function<void(bool written)> completion) {
    // The categories a rewritten book keeps take the identifiers the list shows them under, so that writing
    // the book finds those records and changes no record's identifier.
    const QHash<QString, QString> listed = listedIds(m_allCategories);
    auto books = m_localBookRepository;
    const auto weak = weak_from_this();
    m_saving.begin(m_view.lock());
    auto done = [weak, completion](platform::Result<bool> written) {
        onMain(weak, [written, completion](CategoryListPresenter& self) {
            self.m_saving.end(self.m_view.lock());
            // The categories are stored; the books keep the plain names, which the next save carries again.
            if (!written)
                self.m_feedbackService->feedback(platform::fail(notSavedError(
                    written.error(),
                    notSavedText(platform::Localized::string(QStringLiteral("UnsavedBookNames"))))));
            if (completion)
                completion(bool(written));
        });
    };
    // The books are changed as stored when the store is locked for the write: what another program saved
    // in them meanwhile stays.
    books->modify(
        m_oldCategoriesRequest,
        [change, listed](Book& book) -> platform::Result<bool> {
            if (!change(book))
                return false;
            for (Category& category : book.categoryList)
                category.setId(listed.value(canonicalText(category.name()), category.id()));
            return true;
        },
        [done](platform::Result<LocalBookRepository::ChangedBooks> changed) {
            done(changed ? platform::Result<bool>(true) : platform::fail(changed.error()));
        });
}

void CategoryListPresenter::showStored(const platform::Error& error, const QString& deleted) {
    // The renames not stored are kept, unsaved; the chosen categories take the names the store has until
    // they are given again.
    const QHash<QString, Rename> pending = std::exchange(m_categoriesToUpdate, {});
    for (Category& selected : m_selectedCategories)
        if (const auto rename = pending.constFind(selected.id()); rename != pending.constEnd())
            selected.setName(rename->old.name());
    load(
        [error, pending, deleted](CategoryListPresenter& self) {
            self.m_saving.end(self.m_view.lock());
            QList<InsertItem> unsaved;
            for (const Rename& rename : pending) {
                if (rename.renamed.name().isEmpty() || textEquals(rename.old.name(), rename.renamed.name()))
                    continue;
                if (rename.old.name().isEmpty()) {
                    // A new category gets its row back, unnamed as when it was added.
                    const Category row(rename.renamed.id(), QString());
                    self.m_allCategories.prepend(row);
                    unsaved.append(InsertItem(row.id(), rename.renamed.name()));
                    continue;
                }
                // Listed again under the name the store and the books have.
                for (const Category& row : std::as_const(self.m_allCategories))
                    if (textEquals(row.name(), rename.old.name())) {
                        unsaved.append(InsertItem(row.id(), rename.renamed.name()));
                        break;
                    }
            }
            self.m_filteredCategories = self.m_allCategories;
            self.m_search.reset();
            self.reloadView();
            QStringList names;
            for (const InsertItem& item : unsaved)
                names << item.name();
            self.m_feedbackService->feedback(platform::fail(listNotSavedError(error, deleted, names)));
            if (auto view = self.m_view.lock())
                view->keepUnsavedEdits(unsaved);
        },
        [error](CategoryListPresenter& self, const platform::Error&) {
            self.m_saving.end(self.m_view.lock());
            self.fail(error);
        });
}

void CategoryListPresenter::reloadView() {
    auto view = m_view.lock();
    if (!view)
        return;
    QList<InsertItem> items;
    items.reserve(m_filteredCategories.size());
    for (const Category& category : m_filteredCategories)
        items.append(InsertItem(category.id(), category.name()));
    view->reload(items, true);
}

void CategoryListPresenter::fail(const platform::Error& error) {
    m_feedbackService->feedback(platform::fail(error));
    finish();
}

void CategoryListPresenter::finish() {
    m_categoryAddingCoordinator->finish();
}

} // namespace shelvara

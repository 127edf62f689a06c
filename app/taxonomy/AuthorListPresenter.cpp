#include "app/taxonomy/AuthorListPresenter.h"

#include "app/shell/flow/NotSaved.h"
#include "app/shell/flow/OnMain.h"
#include "kit/model/NaturalOrder.h"
#include "kit/model/TextHelpers.h"
#include "platform/core/Localized.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace shelvara {

namespace {

// The same name and the same surname, by plain string equality (absent equal only to absent).
bool sameName(const Author& a, const Author& b) {
    return a.name() == b.name() && a.surname() == b.surname();
}

// The name and the surname as one key, equal exactly for authors of the same name and surname.
QString nameKey(const Author& author) {
    const auto part = [](const std::optional<QString>& text) {
        return text ? QString(QStringLiteral("+") + *text) : QStringLiteral("-");
    };
    return part(author.name()) + QChar(0x1f) + part(author.surname());
}

// The identifier each listed name and surname is shown under.
QHash<QString, QString> listedIds(const QList<Author>& authors) {
    QHash<QString, QString> ids;
    ids.reserve(authors.size());
    for (const Author& author : authors)
        ids.insert(nameKey(author), author.id());
    return ids;
}

bool hasName(const QList<Author>& authors, const Author& author) {
    return std::any_of(authors.begin(), authors.end(),
                       [&author](const Author& element) { return sameName(element, author); });
}

QString searchKey(const Author& author) {
    return TextHelpers::lowercased(author.completeSurnameName());
}

// The first element with the author's identifier takes its name and surname.
void rename(QList<Author>& authors, const Author& author) {
    for (Author& element : authors)
        if (element.id() == author.id()) {
            element.setName(author.name());
            element.setSurname(author.surname());
            return;
        }
}

void removeId(QList<Author>& authors, const QString& id) {
    authors.removeIf([&id](const Author& element) { return element.id() == id; });
}

} // namespace

AuthorListPresenter::AuthorListPresenter(QList<Author> selectedAuthors, bool selectable,
                                         std::shared_ptr<LocalAuthorRepository> localAuthorRepository,
                                         std::shared_ptr<LocalBookRepository> localBookRepository,
                                         std::shared_ptr<FeedbackService> feedbackService,
                                         std::shared_ptr<AuthorAdding> authorAddingCoordinator)
    : m_localAuthorRepository(std::move(localAuthorRepository)),
      m_localBookRepository(std::move(localBookRepository)), m_feedbackService(std::move(feedbackService)),
      m_authorAddingCoordinator(std::move(authorAddingCoordinator)), m_selectable(selectable),
      m_selectedAuthors(std::move(selectedAuthors)),
      m_oldAuthorsRequest(BookListRequest::Books::withLegacyAuthors()) {}

void AuthorListPresenter::attach(const std::shared_ptr<AuthorListViewProtocol>& view) {
    m_view = view;
    if (view) {
        view->setLeftTitle(platform::Localized::string(QStringLiteral("Authors")));
        view->updateSaveButton(m_selectable);
    }
    load([](AuthorListPresenter&) {},
         [](AuthorListPresenter& self, const platform::Error& error) {
             self.m_feedbackService->feedback(platform::fail(error));
             self.finish();
         });
}

void AuthorListPresenter::load(std::function<void(AuthorListPresenter&)> loaded,
                               std::function<void(AuthorListPresenter&, const platform::Error&)> failed) {
    auto authors = m_localAuthorRepository;
    const auto weak = weak_from_this();
    auto failure = [weak, failed](const platform::Error& error) {
        onMain(weak, [error, failed](AuthorListPresenter& self) { failed(self, error); });
    };
    m_localBookRepository->fetch(
        m_oldAuthorsRequest, [authors, weak, failure, loaded](platform::Result<QList<Book>> books) {
            if (!books) {
                failure(books.error());
                return;
            }
            authors->fetch(std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt,
                           [weak, failure, loaded, books = *books](platform::Result<QList<Author>> stored) {
                               if (!stored) {
                                   failure(stored.error());
                                   return;
                               }
                               onMain(weak, [stored = *stored, books, loaded](AuthorListPresenter& self) {
                                   self.didLoad(stored, books);
                                   loaded(self);
                               });
                           });
        });
}

void AuthorListPresenter::didLoad(const QList<Author>& stored, const QList<Book>& books) {
    // Stored authors first, then the plain names of older books, then the caller's authors; the first of
    // each name and surname wins, with its identifier.
    QList<Author> list;
    QSet<QString> listed;
    const auto append = [&list, &listed](const Author& author) {
        if (!listed.contains(nameKey(author))) {
            listed.insert(nameKey(author));
            list.append(author);
        }
    };
    for (const Author& author : stored)
        append(author);
    for (const Book& book : books)
        for (const Author& author : book.authorList)
            append(author);
    for (const Author& author : m_selectedAuthors)
        append(author);
    NaturalOrder::sort(list, [](const Author& author) { return author.completeSurnameName(); });
    m_allAuthors = list;
    m_filteredAuthors = list;
    // The caller's authors take the identifiers under which the list shows them.
    const QHash<QString, QString> ids = listedIds(list);
    for (Author& selected : m_selectedAuthors)
        selected.setId(ids.value(nameKey(selected), selected.id()));
    reloadView();
}

void AuthorListPresenter::detachView() {
    m_view.reset();
}

void AuthorListPresenter::search(const QString& text) {
    const QString lowered = TextHelpers::lowercased(text);
    m_search = lowered;
    if (lowered.isEmpty()) {
        m_filteredAuthors = m_allAuthors;
    } else {
        m_filteredAuthors.clear();
        for (const Author& author : m_allAuthors)
            if (searchKey(author).contains(lowered))
                m_filteredAuthors.append(author);
    }
    reloadView();
}

void AuthorListPresenter::cancelSearch() {
    m_filteredAuthors = m_allAuthors;
    reloadView();
    m_search = QString();
}

void AuthorListPresenter::didSelect(const Author& author) {
    if (m_selectedAuthors.contains(author))
        removeId(m_selectedAuthors, author.id());
    else
        m_selectedAuthors.append(author);
    m_feedbackService->feedbackOnTap();
}

bool AuthorListPresenter::isSelected(const Author& author) const {
    return std::any_of(m_selectedAuthors.begin(), m_selectedAuthors.end(),
                       [&author](const Author& element) { return element.id() == author.id(); });
}

void AuthorListPresenter::add(const Author& author) {
    if (hasName(m_allAuthors, author))
        return; // already listed: nothing is stored, shown or felt
    m_saving.begin(m_view.lock());
    m_localAuthorRepository->insert(author, [weak = weak_from_this(), author](platform::Result<bool> result) {
        onMain(weak, [result = std::move(result), author](AuthorListPresenter& self) {
            self.m_saving.end(self.m_view.lock());
            if (result) {
                self.m_allAuthors.prepend(author);
                self.m_filteredAuthors.prepend(author);
                self.m_selectedAuthors.append(author);
                self.reloadView();
            }
            self.m_feedbackService->feedback(
                toldAsNotSaved(result, notSavedNames({author.completeNameSurname()})));
            // The list is as stored; the dialog comes back with what was typed, to be saved again.
            if (!result)
                if (auto view = self.m_view.lock())
                    view->showUnsavedAuthor(author, true);
        });
    });
}

void AuthorListPresenter::update(const Author& author) {
    // Another author of the same name and surname exists: renaming would make the two one record (or
    // give one identifier to two), so the rename is refused, with the error notice saying why.
    const bool taken = std::any_of(m_allAuthors.begin(), m_allAuthors.end(), [&author](const Author& other) {
        return other.id() != author.id() && sameName(other, author);
    });
    if (taken) {
        m_feedbackService->feedback(platform::fail(platform::Error::generic(
            platform::Localized::format(QStringLiteral("AuthorNameTaken"), {author.completeNameSurname()}))));
        return;
    }
    std::optional<Author> old;
    for (const Author& element : m_allAuthors)
        if (element.id() == author.id()) {
            old = element;
            break;
        }
    rename(m_allAuthors, author);
    rename(m_filteredAuthors, author);
    rename(m_selectedAuthors, author);
    reloadView();
    m_saving.begin(m_view.lock());
    m_localAuthorRepository->insert(author, [weak = weak_from_this(), author,
                                             old](platform::Result<bool> result) {
        onMain(weak, [result = std::move(result), author, old](AuthorListPresenter& self) {
            if (!result) {
                self.showStored(notSavedError(result.error(), notSavedNames({author.completeNameSurname()})),
                                author, old);
                return;
            }
            self.m_feedbackService->feedback(result);
            // Older books that carry the old name as text get the edited author at the end of their list.
            if (old)
                self.rewriteOldBooks([old = *old, author](Book& book) {
                    if (!hasName(book.authorList, old))
                        return false;
                    book.authorList.removeIf(
                        [&old](const Author& element) { return sameName(element, old); });
                    book.authorList.append(author);
                    return true;
                });
            self.m_saving.end(self.m_view.lock());
        });
    });
}

void AuthorListPresenter::remove(const Author& author) {
    std::optional<Author> deleted;
    for (const Author& element : m_allAuthors)
        if (element.id() == author.id()) {
            deleted = element;
            break;
        }
    removeId(m_allAuthors, author.id());
    removeId(m_filteredAuthors, author.id());
    removeId(m_selectedAuthors, author.id());
    reloadView();
    const Author gone = deleted.value_or(author);
    // The presenter stays until the books that carry the name as text lost it too.
    m_saving.begin(m_view.lock());
    m_localAuthorRepository->remove(author, [self = shared_from_this(), gone](platform::Result<bool> result) {
        onMain(self, [result = std::move(result), gone](AuthorListPresenter& presenter) {
            if (!result) {
                presenter.showStored(
                    notSavedError(result.error(), notDeletedText(gone.completeNameSurname())), std::nullopt,
                    std::nullopt);
                return;
            }
            presenter.m_feedbackService->feedback(result);
            presenter.rewriteOldBooks([gone](Book& book) {
                if (!hasName(book.authorList, gone))
                    return false;
                book.authorList.removeIf([&gone](const Author& element) { return sameName(element, gone); });
                return true;
            });
            presenter.m_saving.end(presenter.m_view.lock());
        });
    });
}

void AuthorListPresenter::rewriteOldBooks(std::function<bool(Book&)> change) {
    // The authors a rewritten book keeps take the identifiers the list shows them under, so that writing
    // the book finds those records and changes no record's identifier.
    const QHash<QString, QString> listed = listedIds(m_allAuthors);
    auto books = m_localBookRepository;
    auto self = shared_from_this();
    m_saving.begin(m_view.lock());
    // The author is stored; the books keep the plain name, which the error feedback tells.
    auto done = [self](platform::Result<bool> written) {
        onMain(self, [written](AuthorListPresenter& presenter) {
            presenter.m_saving.end(presenter.m_view.lock());
            if (!written)
                presenter.m_feedbackService->feedback(platform::fail(notSavedError(
                    written.error(),
                    notSavedText(platform::Localized::string(QStringLiteral("UnsavedBookNames"))))));
        });
    };
    // The books are changed as stored when the store is locked for the write: what another program saved
    // in them meanwhile stays.
    books->modify(
        m_oldAuthorsRequest,
        [change, listed](Book& book) -> platform::Result<bool> {
            if (!change(book))
                return false;
            for (Author& author : book.authorList)
                author.setId(listed.value(nameKey(author), author.id()));
            return true;
        },
        [done](platform::Result<LocalBookRepository::ChangedBooks> changed) {
            done(changed ? platform::Result<bool>(true) : platform::fail(changed.error()));
        });
}

void AuthorListPresenter::save() {
    m_saving.begin(m_view.lock());
    m_localAuthorRepository->insert(m_allAuthors, [weak = weak_from_this()](platform::Result<bool> result) {
        onMain(weak, [result = std::move(result)](AuthorListPresenter& self) {
            self.m_saving.end(self.m_view.lock());
            if (!result) {
                self.m_feedbackService->feedback(toldAsNotSaved(
                    result, notSavedText(platform::Localized::string(QStringLiteral("UnsavedAuthors")))));
                self.finish();
                return;
            }
            if (auto delegate = self.m_delegate.lock())
                delegate->authorListDidFinish(self.m_selectedAuthors);
        });
    });
}

void AuthorListPresenter::showStored(const platform::Error& error, std::optional<Author> typed,
                                     std::optional<Author> old) {
    // The chosen author goes back to the name the store has, until it is given again.
    if (old)
        rename(m_selectedAuthors, *old);
    load(
        [error, typed, old](AuthorListPresenter& self) {
            self.m_saving.end(self.m_view.lock());
            self.m_feedbackService->feedback(platform::fail(error));
            auto view = self.m_view.lock();
            if (!view || !typed)
                return;
            // The author as listed again (an author of an older book is listed under a new identifier).
            Author shown = *typed;
            if (old)
                for (const Author& listed : std::as_const(self.m_allAuthors))
                    if (sameName(listed, *old)) {
                        shown.setId(listed.id());
                        break;
                    }
            view->showUnsavedAuthor(shown, !old);
        },
        [error](AuthorListPresenter& self, const platform::Error&) {
            self.m_saving.end(self.m_view.lock());
            self.m_feedbackService->feedback(platform::fail(error));
            self.finish();
        });
}

void AuthorListPresenter::reloadView() {
    if (auto view = m_view.lock())
        view->reload(m_filteredAuthors, true);
}

void AuthorListPresenter::finish() {
    m_authorAddingCoordinator->finish();
}

} // namespace shelvara

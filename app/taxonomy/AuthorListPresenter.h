#pragma once
// Drives the author list: every stored author together with the authors that older books still carry as
// plain names, once each by name and surname, in natural order of "surname name"; searchable; ticked in the
// picker. Adding, renaming and deleting are written at once (and carried into the books that still hold
// the plain names); Save stores the whole list, then hands the ticked authors on. An author is never
// renamed to another author's name and surname (the error feedback says why). A failed addition, rename or
// deletion gives the error feedback, shows the authors as stored and asks again for the author that was
// typed; a failed read or Save ends the list through its AuthorAdding role. Main thread only; repository
// answers move to the main queue before they touch the lists.

#include "app/shell/flow/SavingState.h"
#include "app/taxonomy/AuthorAdding.h"
#include "app/taxonomy/AuthorListPresenterDelegate.h"
#include "app/taxonomy/AuthorListPresenterProtocol.h"
#include "app/taxonomy/AuthorListViewProtocol.h"
#include "kit/persistence/BookListRequest.h"
#include "kit/persistence/LocalAuthorRepository.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/services/FeedbackService.h"

#include <QList>
#include <functional>
#include <memory>
#include <optional>

namespace shelvara {

class AuthorListPresenter : public AuthorListPresenterProtocol,
                            public std::enable_shared_from_this<AuthorListPresenter> {
public:
    AuthorListPresenter(QList<Author> selectedAuthors, bool selectable,
                        std::shared_ptr<LocalAuthorRepository> localAuthorRepository,
                        std::shared_ptr<LocalBookRepository> localBookRepository,
                        std::shared_ptr<FeedbackService> feedbackService,
                        std::shared_ptr<AuthorAdding> authorAddingCoordinator);

    void setDelegate(std::weak_ptr<AuthorListPresenterDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    std::shared_ptr<AuthorListPresenterDelegate> delegate() const { return m_delegate.lock(); }

    // State, for the screen's collaborators and for tests.
    bool selectable() const { return m_selectable; }
    const std::optional<QString>& currentSearch() const { return m_search; }
    const QList<Author>& allAuthors() const { return m_allAuthors; }
    const QList<Author>& filteredAuthors() const { return m_filteredAuthors; }
    const QList<Author>& selectedAuthors() const { return m_selectedAuthors; }

    // AuthorListPresenterProtocol
    void attach(const std::shared_ptr<AuthorListViewProtocol>& view) override;
    void detachView() override;
    void search(const QString& text) override;
    void cancelSearch() override;
    void didSelect(const Author& author) override;
    bool isSelected(const Author& author) const override;
    void add(const Author& author) override;
    void update(const Author& author) override;
    void remove(const Author& author) override;
    void save() override;

private:
    // Reads the stored authors and the books' plain names, lists them (didLoad), then runs `loaded`; a
    // failed read runs `failed` instead.
    void load(std::function<void(AuthorListPresenter&)> loaded,
              std::function<void(AuthorListPresenter&, const platform::Error&)> failed);
    void didLoad(const QList<Author>& stored, const QList<Book>& books);
    // A write failed (its saving not yet ended): the list shows the authors as stored, one notice tells the
    // failure, and the dialog comes back with the author as typed (`typed`, a rename of `old`, or an
    // addition without it), to be saved again.
    void showStored(const platform::Error& error, std::optional<Author> typed, std::optional<Author> old);
    // Reads the books that carry plain names, changes those the change applies to (the change answers
    // whether it changed the book) and writes them, the screen saving meanwhile; a failure gives the error
    // feedback.
    void rewriteOldBooks(std::function<bool(Book&)> change);
    void reloadView();
    void finish();

    std::weak_ptr<AuthorListViewProtocol> m_view;
    SavingState m_saving;
    std::shared_ptr<LocalAuthorRepository> m_localAuthorRepository;
    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    std::shared_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<AuthorAdding> m_authorAddingCoordinator;
    std::weak_ptr<AuthorListPresenterDelegate> m_delegate;
    bool m_selectable;
    std::optional<QString> m_search;
    QList<Author> m_allAuthors;
    QList<Author> m_filteredAuthors;
    QList<Author> m_selectedAuthors;
    BookListRequest m_oldAuthorsRequest;
};

} // namespace shelvara

#pragma once
// The stored-library lookup of the catalogue repositories over the application's book repository: one
// fetch of the stored books any of whose five identifiers is one of those looked for. Header only, so that
// the catalogue library itself does not depend on the store; the application, which links both, makes it.

#include "kit/persistence/LocalBookRepository.h"
#include "kit/remote/LocalBookLookup.h"

#include <memory>

namespace shelvara {

class LocalBookRepositoryLookup : public LocalBookLookup {
public:
    explicit LocalBookRepositoryLookup(std::shared_ptr<LocalBookRepository> repository)
        : m_repository(std::move(repository)) {}

    void fetchBooks(const QList<QString>& identifiers, std::optional<int> limit,
                    Completion completion) override {
        if (!m_repository || identifiers.isEmpty()) {
            completion(QList<Book>());
            return;
        }
        m_repository->fetch(request(identifiers).page(limit), std::move(completion));
    }

    // The request of the stored books with one of the identifiers (BookIdentity).
    static BookListRequest request(const QList<QString>& identifiers) {
        return BookListRequest(BookListRequest::Books::identifiedBy(QStringList(identifiers)));
    }

private:
    std::shared_ptr<LocalBookRepository> m_repository;
};

} // namespace shelvara

#pragma once
// The stored-library lookup of the catalogue repositories over the application's book repository: one
// fetch whose predicate matches any of the five identifiers of a stored book. Header only, so that the
// catalogue library itself does not depend on the store; the application, which links both (and the
// persistence library, for the identity predicate), makes it.

#include "kit/persistence/BookIdentity.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/remote/LocalBookLookup.h"
#include "platform/store/Predicate.h"

#include <memory>
#include <vector>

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
        m_repository->fetch(std::vector<platform::Predicate>{predicate(identifiers)}, std::nullopt, {}, {},
                            limit, std::nullopt, std::move(completion));
    }

    // The book identity predicate of the identifiers (BookIdentity).
    static platform::Predicate predicate(const QList<QString>& identifiers) {
        return bookIdentityPredicate(QStringList(identifiers));
    }

private:
    std::shared_ptr<LocalBookRepository> m_repository;
};

} // namespace shelvara

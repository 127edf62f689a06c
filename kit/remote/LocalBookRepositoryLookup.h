#pragma once
// The stored-library lookup of the catalogue repositories over the application's book repository: one
// fetch whose predicate matches any of the five identifiers of a stored book. Header only, so that the
// catalogue library itself does not depend on the store; the application, which links both, makes it.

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

    // One identifier: "id == %@ OR isbn10 == %@ OR isbn13 == %@ OR googleId == %@ OR goodreadsId == %@";
    // several: the same with IN and the list.
    static platform::Predicate predicate(const QList<QString>& identifiers) {
        std::vector<platform::Predicate> alternatives;
        for (const char* key : {"id", "isbn10", "isbn13", "googleId", "goodreadsId"}) {
            const QString keyPath = QString::fromLatin1(key);
            if (identifiers.size() == 1)
                alternatives.push_back(platform::Predicate::equal(keyPath, identifiers.first()));
            else
                alternatives.push_back(platform::Predicate::in(keyPath, QStringList(identifiers)));
        }
        return platform::Predicate::orPredicate(alternatives);
    }

private:
    std::shared_ptr<LocalBookRepository> m_repository;
};

} // namespace shelvara

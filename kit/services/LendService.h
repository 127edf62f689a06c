#pragma once
// Lists the people books can be lent to, ordered by name as the store orders it, and adds one; a thin
// wrapper of the contact repository whose completions run where the repository answers.

#include "kit/persistence/LocalContactRepository.h"
#include "kit/services/LendServiceProtocol.h"

#include <memory>

namespace shelvara {

class LendService : public LendServiceProtocol {
public:
    explicit LendService(std::shared_ptr<LocalContactRepository> localContactRepository);

    void getAllContacts(Completion<QList<Contact>> completion) override;
    void add(const Contact& contact, Completion<bool> completion) override;

private:
    std::shared_ptr<LocalContactRepository> m_localContactRepository;
};

} // namespace shelvara

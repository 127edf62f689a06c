/*
 * Passes both calls straight to the contact repository, moving each completion on, so the
 * repository's own result or error reaches the caller and nothing is kept here but the shared
 * repository.
 */
#include "kit/services/LendService.h"

namespace shelvara {

LendService::LendService(std::shared_ptr<LocalContactRepository> localContactRepository)
    : m_localContactRepository(std::move(localContactRepository)) {}

void LendService::getAllContacts(Completion<QList<Contact>> completion) {
    m_localContactRepository->fetch(std::nullopt, std::vector<platform::SortDescriptor>{{u"name"_qs, true}},
                                    {}, {}, std::nullopt, std::nullopt, std::move(completion));
}

void LendService::add(const Contact& contact, Completion<bool> completion) {
    m_localContactRepository->insert(contact, std::move(completion));
}

} // namespace shelvara

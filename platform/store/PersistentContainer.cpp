/*
 * Ties one model to one coordinator and hands out contexts that share that coordinator. The
 * constructor only proposes a store location; the coordinator has no store until
 * loadPersistentStores succeeds.
 */
#include "platform/store/PersistentContainer.h"

#include "platform/core/Paths.h"
#include "platform/store/StoreError.h"

#include <QDir>

namespace platform {

PersistentContainer::PersistentContainer(QString name, std::shared_ptr<const ObjectModel> model)
    : m_name(std::move(name)), m_model(std::move(model)),
      m_coordinator(std::make_shared<PersistentStoreCoordinator>(m_model)) {
    const QString folder = Paths::groupContainer().value_or(QDir::tempPath());
    m_descriptions.emplace_back(folder + QLatin1Char('/') + m_name + QStringLiteral(".sqlite"));
}

void PersistentContainer::loadPersistentStores(
    const std::function<void(const StoreDescription&, std::optional<Error>)>& completion) {
    if (m_descriptions.empty()) {
        completion(StoreDescription(), Error(StoreError::openFailed, QStringLiteral("no store description")));
        return;
    }
    // Later descriptions are ignored. The reference points into m_descriptions, so a completion
    // must not replace that list while still using its argument. Loading again after a success
    // reports openFailed, since the coordinator takes one store.
    const StoreDescription& description = m_descriptions.front();
    auto added = m_coordinator->addPersistentStore(description);
    completion(description, added ? std::nullopt : std::optional<Error>(added.error()));
}

std::shared_ptr<ManagedObjectContext> PersistentContainer::viewContext() {
    // Created at the first call and then shared; no lock guards this, so first calls must not
    // overlap.
    if (!m_viewContext) {
        m_viewContext =
            std::make_shared<ManagedObjectContext>(ManagedObjectContext::ConcurrencyType::mainQueue);
        m_viewContext->setPersistentStoreCoordinator(m_coordinator);
    }
    return m_viewContext;
}

std::shared_ptr<ManagedObjectContext> PersistentContainer::newBackgroundContext() const {
    auto context =
        std::make_shared<ManagedObjectContext>(ManagedObjectContext::ConcurrencyType::privateQueue);
    context->setPersistentStoreCoordinator(m_coordinator);
    return context;
}

} // namespace platform

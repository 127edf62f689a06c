#pragma once
// A named store stack: a model, one coordinator with its store descriptions, a main-queue view context
// and new private-queue contexts on demand.

#include "platform/core/Error.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/StoreDescription.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class PersistentContainer {
public:
    PersistentContainer(QString name, std::shared_ptr<const ObjectModel> model);

    const QString& name() const { return m_name; }
    const ObjectModel& managedObjectModel() const { return *m_model; }
    // Proposed first: the file "<name>.sqlite" in the group container (or the temporary folder when
    // there is none).
    std::vector<StoreDescription>& persistentStoreDescriptions() { return m_descriptions; }
    void setPersistentStoreDescriptions(std::vector<StoreDescription> descriptions) {
        m_descriptions = std::move(descriptions);
    }
    // Loads the first description's store synchronously; the completion runs once, before the call
    // returns, with the error or none.
    void loadPersistentStores(
        const std::function<void(const StoreDescription&, std::optional<Error>)>& completion);

    std::shared_ptr<PersistentStoreCoordinator> persistentStoreCoordinator() const { return m_coordinator; }
    std::shared_ptr<ManagedObjectContext> viewContext();
    std::shared_ptr<ManagedObjectContext> newBackgroundContext() const;

private:
    QString m_name;
    std::shared_ptr<const ObjectModel> m_model;
    std::vector<StoreDescription> m_descriptions;
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    std::shared_ptr<ManagedObjectContext> m_viewContext;
};

} // namespace platform

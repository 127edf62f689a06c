#pragma once
// The store service of a process: opens the store "library" in the group container (with history and
// remote-change notifications), for reading and writing or for reading only, hands out one private-queue
// context on which all repository work runs, and offers generic save, delete, delete-all and fetch
// operations. Always held by std::shared_ptr: queued work holds the service weakly (save holds it strongly).

#include "platform/core/Error.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectID.h"
#include "platform/store/PersistentContainer.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace platform {
class UserDefaults;
}

namespace shelvara {

class BookIndexFill;

enum class DataPersistorServiceError {
    selfNotFound,
    notCorrectManagedObjectType,
    // The group container cannot be made (or is not writable).
    containerNotCreated,
    // The store file cannot be opened: unreadable, not writable, another program's or a newer one.
    storeNotLoaded,
    // SQLite found the store file damaged; nothing more is written to it.
    storeDamaged,
    // The store had to be brought up to date while another program kept writing to it.
    storeBusy,
    // The program was asked to end while the whole store file was checked at the open (damage had been
    // recorded beside it): the store was not opened.
    storeCheckStopped,
    // The store's path no longer names the file the program opened (it was moved, or another file was put
    // in its place): nothing more is written to it (platform::StoreWriteGate). Also: no library stands at the
    // path where a program lost one, and none is made there before the user was told (StoreLossRecord).
    storeLost,
    // The store file is not opened as it stands (it, its log or its index has a second name; its log or
    // index was removed under another program that has it open): the message says why and what to do.
    storeRefused,
};

class DataPersistorService : public std::enable_shared_from_this<DataPersistorService> {
public:
    using Context = std::shared_ptr<platform::ManagedObjectContext>;
    using Objects = std::vector<platform::ManagedObjectPtr>;
    using OptionalSorts = std::optional<std::vector<platform::SortDescriptor>>;
    using OptionalPredicates = std::optional<std::vector<platform::Predicate>>;

    static const QString storeName;          // "library"
    static const QString storeFileExtension; // ".sqlite"
    static const QString applicationGroup;   // "group.com.quandrel.shelvara.coredata"
    static const QString cloudContainer;     // "iCloud.com.quandrel.shelvara"

    // readWrite: the application and requests that change the library. readOnly: programs and requests that
    // only read (the widgets, a request for every book): they write the store only when it must change
    // before anyone can use it (a new store, an upgrade), never take the write lock otherwise, start no
    // background fill, and return what a read tidies (books sharing an id) without saving it.
    enum class Access { readWrite, readOnly };

    explicit DataPersistorService(Access access = Access::readWrite);
    virtual ~DataPersistorService();
    DataPersistorService(const DataPersistorService&) = delete;
    DataPersistorService& operator=(const DataPersistorService&) = delete;

    // Opens the store now, on the calling thread, unless it is open already. Fails with the message that
    // names the folder or file and the reason: containerNotCreated ("Shared file container could not be
    // created. ..."), storeDamaged ("The library file ... is damaged ..."), storeBusy ("another program is
    // writing to the library; try again ..."), storeNotLoaded ("Unresolved error ..."). A file that is
    // refused is left as it was. Damage that a program found earlier is recorded beside the file
    // (StoreDamageRecord): a service that writes then checks the whole file first, on the calling thread,
    // before the open writes anything, and opens the store only once it passes (the record goes then;
    // storeCheckStopped when asked to end meanwhile); one that only reads takes the recorded damage as found
    // (storeDamaged). Either way the damage is this process's own from then on (platform::StoreDamage).
    // Programs call it first, to tell the user instead of ending. The default library folder is kept to its
    // owner (0700) and so are the store's files (0600); a folder named by SHELVARA_GROUP_CONTAINER keeps its
    // mode, and standard error says when others may enter it.
    platform::VoidResult openStore();
    // Created on first use, on the calling thread: the store is opened then. A group container that cannot
    // be made, or a store that cannot be opened, ends the process with the message of openStore() and
    // exit status 1.
    virtual std::shared_ptr<platform::PersistentContainer> persistentContainer();
    virtual Context privateManagedObjectContext();

    // The fill of the books' kept sort keys and search text (BookIndex) of this store; every save keeps
    // them once the store is open.
    std::shared_ptr<BookIndexFill> bookIndexFill();

    // Brings the query planner's statistics of the store up to date (they are writes too): a program that
    // writes calls it once its own work has succeeded. On the calling thread; nothing for a read-only store.
    // It ends at once when `stop` says so (see PersistentStoreCoordinator::refreshPlannerStatistics).
    void refreshPlannerStatistics(const std::function<bool()>& stop = {});
    // Checks the whole store file (StoreIntegrityCheck) unless it passed within a day by the record kept in
    // the given preferences (which must outlive the check; read again when another program rewrote them, so
    // that a pass it dropped meanwhile holds nothing), and notes a pass there. Fails with storeDamaged when
    // the file is, or was found, damaged, and with storeLost when its path no longer names it; a check that
    // cannot be done, or that a request to end the program stopped, lets the caller go on. The check reads on
    // a connection of its own, off the calling thread and off the store's queue (it takes a while on a large
    // library, and the other repositories' work goes on meanwhile); the completion is called once, on the
    // checking thread, or at once on the calling thread when no check is due.
    void checkStoreIfDue(platform::UserDefaults& record,
                         std::function<void(platform::VoidResult)> completion);

    // On the caller's thread, which must be the private context's queue.
    virtual void refreshContext();
    // Saves the private context on its queue when it has changes; success holds true either way.
    virtual void asyncSave(std::function<void(platform::Result<bool>)> completion);
    virtual void asyncDelete(platform::ManagedObjectPtr object, Context context,
                             std::function<void()> completion);
    virtual void syncDelete(const platform::ManagedObjectPtr& object,
                            platform::ManagedObjectContext& context);
    // Deletes every record of the entities in one batch, in one transaction, then resets the context.
    // Success holds false when the service was gone before the work ran.
    virtual void asyncDeleteAll(const QStringList& entityNames, Context context,
                                std::function<void(platform::Result<bool>)> completion);
    virtual platform::VoidResult syncDeleteAll(const QStringList& entityNames,
                                               platform::ManagedObjectContext& context);
    virtual void getAsyncObject(platform::ObjectID id, Context context,
                                std::function<void(platform::Result<platform::ManagedObjectPtr>)> completion);
    virtual platform::Result<platform::ManagedObjectPtr>
    getSyncObject(const platform::ObjectID& id, platform::ManagedObjectContext& context);
    virtual void getAsyncObjects(const QString& entityName, OptionalSorts sortDescriptors,
                                 OptionalPredicates predicates, std::optional<int> limit,
                                 std::optional<int> skip, Context context,
                                 std::function<void(platform::Result<Objects>)> completion);
    virtual platform::Result<Objects> getSyncObjects(const QString& entityName,
                                                     const OptionalSorts& sortDescriptors,
                                                     const OptionalPredicates& predicates,
                                                     std::optional<int> limit, std::optional<int> skip,
                                                     platform::ManagedObjectContext& context);
    // The request the fetches use: AND of the predicates (an empty list holds for every record), the
    // sorts, saved records only, full objects, limit and offset when given. Not executed.
    virtual platform::FetchRequest getSyncFetchRequest(const QString& entityName,
                                                       const OptionalSorts& sortDescriptors,
                                                       const OptionalPredicates& predicates,
                                                       std::optional<int> limit,
                                                       std::optional<int> skip) const;

    // getAsyncObjects for callers that will read only some of the records: the records come back as
    // faults, each read (in batches) on first access. Same records, same order.
    void getAsyncFaults(const QString& entityName, OptionalSorts sortDescriptors,
                        OptionalPredicates predicates, Context context,
                        std::function<void(platform::Result<Objects>)> completion);

    // Typed forms: every element must be a T, else notCorrectManagedObjectType.
    template <class T>
    static platform::Result<std::vector<std::shared_ptr<T>>> cast(platform::Result<Objects> objects) {
        if (!objects)
            return platform::fail(objects.error());
        std::vector<std::shared_ptr<T>> typed;
        typed.reserve(objects->size());
        // One class per entity: the type is checked once for each entity met, then the pointers move.
        const platform::EntityDescription* checked = nullptr;
        for (auto& object : *objects) {
            if (!object)
                return platform::fail(DataPersistorServiceError::notCorrectManagedObjectType);
            if (&object->entity() != checked) {
                if (!dynamic_cast<T*>(object.get()))
                    return platform::fail(DataPersistorServiceError::notCorrectManagedObjectType);
                checked = &object->entity();
            }
            typed.push_back(std::static_pointer_cast<T>(std::move(object)));
        }
        return typed;
    }
    template <class T>
    platform::Result<std::vector<std::shared_ptr<T>>>
    getSyncObjects(const OptionalSorts& sortDescriptors, const OptionalPredicates& predicates,
                   std::optional<int> limit, std::optional<int> skip,
                   platform::ManagedObjectContext& context) {
        return cast<T>(getSyncObjects(T::entityName, sortDescriptors, predicates, limit, skip, context));
    }
    template <class T>
    void getAsyncObjects(OptionalSorts sortDescriptors, OptionalPredicates predicates,
                         std::optional<int> limit, std::optional<int> skip, Context context,
                         std::function<void(platform::Result<std::vector<std::shared_ptr<T>>>)> completion) {
        getAsyncObjects(T::entityName, std::move(sortDescriptors), std::move(predicates), limit, skip,
                        std::move(context),
                        [completion = std::move(completion)](platform::Result<Objects> objects) {
                            completion(cast<T>(std::move(objects)));
                        });
    }
    template <class T>
    void getAsyncFaults(OptionalSorts sortDescriptors, OptionalPredicates predicates, Context context,
                        std::function<void(platform::Result<std::vector<std::shared_ptr<T>>>)> completion) {
        getAsyncFaults(T::entityName, std::move(sortDescriptors), std::move(predicates), std::move(context),
                       [completion = std::move(completion)](platform::Result<Objects> objects) {
                           completion(cast<T>(std::move(objects)));
                       });
    }
    template <class T>
    platform::Result<std::shared_ptr<T>> getSyncObject(const platform::ObjectID& id,
                                                       platform::ManagedObjectContext& context) {
        auto object = getSyncObject(id, context);
        if (!object)
            return platform::fail(object.error());
        auto typed = std::dynamic_pointer_cast<T>(*object);
        if (!typed)
            return platform::fail(DataPersistorServiceError::notCorrectManagedObjectType);
        return typed;
    }

private:
    // The failure of opening the store at that path, as openStore() tells it.
    static platform::Error storeFailure(const platform::Error& error, const QString& path);
    // What the record of damage beside the store file at that path calls for at the open (see openStore).
    platform::VoidResult settleDamageRecord(const QString& path);

    Access m_access;
    // The program's main thread, as the service was made: the application object may be gone, or going,
    // by the time the service is let go.
    QThread* m_mainThread = nullptr;
    std::shared_ptr<platform::PersistentContainer> m_container;
    Context m_privateContext;
    std::shared_ptr<BookIndexFill> m_bookIndexFill;
};

} // namespace shelvara

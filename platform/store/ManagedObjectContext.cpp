/*
 * Keeps one live object per stored record in a weak identity map and moves data between those
 * objects and an SQLite store. Outermost reads open a transaction and first replay the store's
 * history onto the registered objects, so cached values and freshly read rows belong to one
 * snapshot. A save writes the tracked changes, the derived columns and a history entry in one
 * transaction, then moves the last seen token past that entry. Blocks run on the context's queue
 * are counted and timed, which decides when unused objects and SQLite's memory are let go.
 * Loading, querying and change tracking are delegated to helpers working on the context's private
 * state.
 */
#include "platform/store/ManagedObjectContext.h"

#include "platform/core/FreedMemory.h"
#include "platform/store/ContextChangeTracker.h"
#include "platform/store/ContextChangeWriter.h"
#include "platform/store/ContextDerivedValues.h"
#include "platform/store/ContextQuery.h"
#include "platform/store/ContextRowLoader.h"
#include "platform/store/DerivedColumnsState.h"
#include "platform/store/PersistentHistory.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreWriteGate.h"

#include <sqlite3.h>
#include <unordered_set>
#include <utility>

namespace platform {

// --- Life and settings

ManagedObjectContext::ManagedObjectContext(ConcurrencyType type)
    : m_type(type),
      m_queue(type == ConcurrencyType::mainQueue ? DispatchQueue::main()
                                                 : DispatchQueue(QStringLiteral("store-context"))),
      m_loader(std::make_unique<ContextRowLoader>(*this)),
      m_changes(std::make_unique<ContextChangeTracker>(*this)) {}

// Callers may still hold objects when the context goes, so each one loses its pointer to it here.
// Their relationships are emptied too, since related objects hold each other by shared pointer and
// would otherwise keep one another alive.
ManagedObjectContext::~ManagedObjectContext() {
    // Held until every one is detached: what a detached object lets go of goes afterwards, all at once.
    const std::vector<ManagedObjectPtr> objects = registeredObjects();
    for (const auto& object : objects)
        detach(object.get());
    for (const auto& object : m_changes->inserted())
        detach(object.get());
}

void ManagedObjectContext::setPersistentStoreCoordinator(
    std::shared_ptr<PersistentStoreCoordinator> coordinator) {
    m_coordinator = std::move(coordinator);
    m_queryShapes.clear(); // their binders point into the model
    // The read transaction runs on the connection dropped two lines below, so it has to end first.
    // With the depth back at zero, the next beginRead opens a transaction on the new store instead
    // of taking itself for a nested one.
    m_read.rollback();
    m_readDepth = 0;
    m_connection.reset();
    forgetRecent();
    m_registered.clear();
    m_entries = 0;
    // Objects of the former store count themselves out of the count they were given.
    m_alive = std::make_shared<std::atomic<qint64>>(0);
    // One map per entity, indexed by entityIndex. Without a coordinator the vector stays empty,
    // and registeredObject answers null for every index.
    if (m_coordinator)
        m_registered.resize(size_t(m_coordinator->managedObjectModel().entityCount()));
    // Tokens of the former store mean nothing in the new one. Forgetting the position makes the
    // next catch-up start from the new store's newest token.
    m_historyKnown = false;
}

// The queue holds only a weak pointer, so a waiting block does not keep the context alive. If the
// context has gone by then, the block still runs, and beginBlock and endBlock do nothing.
void ManagedObjectContext::perform(std::function<void()> block) {
    m_queue.async([context = weak_from_this(), block = std::move(block)] {
        beginBlock(context);
        block();
        endBlock(context);
    });
}

// The block is captured by reference, which is enough because the call returns only after it has
// run. Called from within another block of the same context, it only raises the depth, and the
// outer block does the accounting.
void ManagedObjectContext::performAndWait(const std::function<void()>& block) {
    m_queue.sync([context = weak_from_this(), &block] {
        beginBlock(context);
        block();
        endBlock(context);
    });
}

void ManagedObjectContext::beginBlock(const std::weak_ptr<ManagedObjectContext>& context) {
    auto self = context.lock();
    // Only the outermost block records the start values. A nested one raises the depth and leaves,
    // so its work counts as part of the outer block's.
    if (!self || self->m_blockDepth++ > 0)
        return;
    self->m_blockStart = std::chrono::steady_clock::now();
    self->m_blockRegistrations = 0;
    self->m_blockChangesBefore = self->m_connection ? self->m_connection->totalChanges() : 0;
}

void ManagedObjectContext::endBlock(const std::weak_ptr<ManagedObjectContext>& context) {
    auto self = context.lock();
    // The zero test comes before the decrement, so an end without a counted beginning cannot take
    // the depth below zero. Anything but the outermost end stops here.
    if (!self || self->m_blockDepth == 0 || --self->m_blockDepth > 0)
        return;
    // Between blocks no operation of the context is under way: what only its own objects hold can go. Once
    // the live objects have doubled since the last time (whole-library work, an import), not after every
    // block: the pass visits every live object.
    self->dropGoneEntries();
    // If 50,000 objects were alive after the last release, the next one waits for 100,000,
    // provided that is above releaseThreshold. The threshold keeps a small context from walking
    // its objects again and again.
    if (self->registeredObjectCount() >= std::max(releaseThreshold, 2 * self->m_aliveAtRelease))
        self->releaseUnusedObjects();
    // Whole-library work: an export's read of every book, an import's writes, a delete of all, the figures
    // of every book, or the same in many small blocks (the books of an import read again in parts).
    constexpr auto longBlock = std::chrono::seconds(1);
    // Objects registered and rows changed both count as records. totalChanges is a running total
    // of the connection, so the value from the block's start is subtracted; a negative difference,
    // possible when the connection was replaced meanwhile, counts as zero.
    self->m_recordsSinceRelease += self->m_blockRegistrations;
    if (self->m_connection)
        self->m_recordsSinceRelease +=
            size_t(std::max<qint64>(self->m_connection->totalChanges() - self->m_blockChangesBefore, 0));
    // The sum carries over from block to block, so many short blocks reach manyRecords together,
    // while a single block of a second or more asks for a release whatever it counted.
    if (self->m_recordsSinceRelease >= manyRecords ||
        std::chrono::steady_clock::now() - self->m_blockStart >= longBlock)
        self->releaseMemorySoon();
}

// At most one release is waiting at a time: the flag stays set from the request until the timer
// fires, and requests in between return at once.
void ManagedObjectContext::releaseMemorySoon() {
    if (std::exchange(m_memoryReleaseAsked, true))
        return;
    // Counting starts again at the request, not at the release. A sum above zero when the timer
    // fires therefore means that blocks ran in between, and another round is asked for.
    m_recordsSinceRelease = 0;
    // Not at once: the work may go on in the next block (an import's next step, the next page of a list).
    m_queue.asyncAfter(std::chrono::seconds(1), [context = weak_from_this()] {
        auto self = context.lock();
        if (!self)
            return;
        self->m_memoryReleaseAsked = false;
        if (self->m_blockDepth > 0) {
            self->releaseMemorySoon(); // a block waits in a nested event loop (the main queue's): later
            return;
        }
        // The ring of recent objects is thinned before memory is handed back, so that what the
        // dropped objects held can go back in the same round.
        self->keepRecentAnsweredAgain();
        // Inside a transaction the connection is left as it is. The step count is noted only after
        // a real release, since releaseScannedPages measures from it.
        if (self->m_connection && !self->m_connection->inTransaction()) {
            self->m_connection->releaseMemory();
            self->m_stepsAtRelease = self->m_connection->statementSteps();
        }
        FreedMemory::returnSoon();
        // The work went on meanwhile (its next blocks, fewer records than make a release of their own): once
        // more after them, so that what its last blocks read goes as well.
        if (self->m_recordsSinceRelease > 0)
            self->releaseMemorySoon();
    });
}

// Frees the connection's memory once enough statement steps have passed since the last release,
// whether that was made here or by the timer; both share m_stepsAtRelease. Reads shorter than
// wholeReadSteps add up until together they reach it.
void ManagedObjectContext::releaseScannedPages() {
    if (!m_connection || m_connection->inTransaction() ||
        m_connection->statementSteps() - m_stepsAtRelease < wholeReadSteps)
        return;
    m_connection->releaseMemory();
    m_stepsAtRelease = m_connection->statementSteps();
}

const EntityDescription* ManagedObjectContext::entityDescription(const QString& name) const {
    if (!m_coordinator)
        return nullptr;
    return m_coordinator->managedObjectModel().entity(name);
}

// Counts living objects, not map entries: a destroyed object counts itself out, while its expired
// entry stays in the map until dropGoneEntries removes it. The two numbers may therefore differ.
size_t ManagedObjectContext::registeredObjectCount() const {
    return size_t(std::max<qint64>(m_alive->load(std::memory_order_relaxed), 0));
}

// There is no token before the first catch-up has fixed a position in the history. The store
// identifier goes with it, because a token number has meaning only within its own store.
std::optional<HistoryToken> ManagedObjectContext::historyToken() const {
    if (!m_coordinator || !m_historyKnown)
        return std::nullopt;
    return HistoryToken{m_coordinator->storeIdentifier(), m_lastSeenToken};
}

std::optional<qint64> ManagedObjectContext::storeVersion() {
    if (!ensureConnection())
        return std::nullopt;
    // Read outside a transaction, it is looked at as a transaction's first read is: the version of a file
    // that its path no longer names tells nothing of the library, and its old log's may be another file's.
    if (StoreWriteGate::lossOf(m_connection->path(), m_connection.get()))
        return std::nullopt;
    // SQLite changes this number when another connection commits to the database, not for commits
    // of this one. It is meaningful only against an earlier value read on the same connection.
    auto statement = m_connection->prepare("PRAGMA data_version");
    if (!statement)
        return std::nullopt;
    auto row = statement->step();
    if (!row || !*row)
        return std::nullopt;
    return statement->int64(0);
}

// --- The store and its history

VoidResult ManagedObjectContext::ensureConnection() {
    // The connection is opened on first need and then kept, so a context that is set up but not
    // used opens none.
    if (m_connection)
        return {};
    if (!m_coordinator)
        return fail(Error(StoreError::noStore, QStringLiteral("the context has no coordinator")));
    auto connection = m_coordinator->openConnection();
    if (!connection)
        return fail(connection.error());
    m_connection = std::move(*connection);
    return {};
}

// Each successful call needs one endRead. After a failure the depth is already back where it was,
// so the caller must not call endRead.
VoidResult ManagedObjectContext::beginRead() {
    if (auto connected = ensureConnection(); !connected)
        return connected;
    // A nested read, or one inside a write transaction, uses the snapshot that is already open. It
    // does not catch up again, so objects do not change under an outer read.
    if (m_readDepth++ > 0 || m_connection->inTransaction())
        return {};
    auto begun = SqliteTransaction::begin(*m_connection, SqliteTransaction::Kind::read);
    if (!begun) {
        --m_readDepth;
        return fail(begun.error());
    }
    m_read = std::move(*begun);
    // Inside the read transaction, the history and the rows are one consistent snapshot.
    if (auto caught = catchUpHistory(); !caught) {
        // The depth was raised and the transaction opened above; endRead undoes both, so the
        // failed call leaves nothing behind.
        endRead();
        return caught;
    }
    return {};
}

// Only the call that brings the depth to zero ends the transaction. At depth zero already, it does
// nothing.
void ManagedObjectContext::endRead() {
    if (m_readDepth > 0 && --m_readDepth == 0)
        m_read.commit();
}

// Brings the registered objects up to date with what was saved after m_lastSeenToken. It has to
// run inside a transaction, so that the history it reads and the rows read afterwards agree.
VoidResult ManagedObjectContext::catchUpHistory() {
    // The first call has no earlier position to compare with. It takes the newest token as its
    // start and replays nothing.
    if (!m_historyKnown) {
        auto statement = m_connection->prepare("SELECT max(token) FROM Z_HISTORY");
        if (!statement)
            return fail(statement.error());
        auto row = statement->step();
        if (!row)
            return fail(row.error());
        m_lastSeenToken = *row ? statement->int64(0) : 0;
        m_historyKnown = true;
        return {};
    }
    auto statement =
        m_connection->prepare("SELECT token, changes FROM Z_HISTORY WHERE token > ? ORDER BY token");
    if (!statement)
        return fail(statement.error());
    statement->bind(1, m_lastSeenToken);
    bool first = true;
    for (;;) {
        auto row = statement->step();
        if (!row)
            return fail(row.error());
        if (!*row)
            break;
        const qint64 token = statement->int64(0);
        // With 10 as the last token seen, a first row of 11 follows directly. A first row of 14
        // means that 11 is missing, and unless 11 was our own, the changes it named can no longer
        // be learned. Only the first row can show this gap, hence the flag.
        if (first && token > m_lastSeenToken + 1 && !m_ownTokens.contains(m_lastSeenToken + 1)) {
            // Transactions we never saw were pruned from the history: trust nothing cached.
            invalidateAll();
        }
        first = false;
        // The position moves on before the entry is decoded, so an entry that cannot be decoded is
        // passed once and not met again by every later read.
        m_lastSeenToken = token;
        if (m_ownTokens.erase(token))
            continue; // our own save: our objects already hold what it wrote
        bool ok = false;
        const auto changes = PersistentHistory::decode(statement->blob(1), &ok);
        if (!ok) {
            // Without a readable list of changes any object may be concerned, so all of them are
            // read again on next access.
            invalidateAll();
            continue;
        }
        applyHistory(changes);
    }
    return {};
}

// Turns history entries into changes of the registered objects only. Records without a live object
// need nothing, as they will be read fresh when asked for.
void ManagedObjectContext::applyHistory(const std::vector<HistoryChange>& changes) {
    const ObjectModel& model = m_coordinator->managedObjectModel();
    for (const HistoryChange& change : changes) {
        const EntityDescription* entity = model.entity(change.entity);
        if (!entity)
            continue;
        const int entityIndex = entity->entityIndex();
        // Objects are held while they change: what they let go of may be the last use of another.
        const auto heldOfEntity = [&] {
            // Strong pointers are copied out before anything is changed, because markGone erases
            // entries from the very map this loop walks. Entries with a key of zero or less are
            // passed over.
            std::vector<ManagedObjectPtr> held;
            for (const auto& [key, entry] : m_registered[size_t(entityIndex)])
                if (auto object = entry.lock(); object && key > 0)
                    held.push_back(std::move(object));
            return held;
        };
        switch (change.kind) {
        case HistoryChange::inserted:
        case HistoryChange::updated:
            // An updated object only becomes a fault here; its row is read when somebody next asks
            // for a value. A change to a thousand records thus costs no reads by itself.
            for (qint64 key : change.keys)
                if (auto object = registeredObject(entityIndex, key))
                    invalidate(object.get());
            break;
        case HistoryChange::deleted:
            for (qint64 key : change.keys)
                if (auto object = registeredObject(entityIndex, key))
                    markGone(object.get());
            break;
        case HistoryChange::allDeleted:
            for (const auto& object : heldOfEntity())
                markGone(object.get());
            break;
        case HistoryChange::allRelationshipsChanged:
            for (const auto& object : heldOfEntity())
                invalidate(object.get());
            break;
        }
    }
}

// Turns an object back into a fault. m_values and m_dirtyAttributes are not touched, so unsaved
// attribute changes are not dropped here. A new object is left alone, since it has no row to read
// again.
void ManagedObjectContext::invalidate(ManagedObject* object) {
    if (object->m_inserted)
        return;
    object->m_loaded = false;
    object->m_rawRow.clear();
    object->m_partialValues.clear();
    const EntityDescription& entity = *object->m_entity;
    for (size_t i = 0; i < object->m_relations.size(); ++i) {
        auto& relation = object->m_relations[i];
        // The count goes even where the members are kept below, since other contexts may have
        // added or removed related records in the store.
        relation.cachedCount = -1;
        // The two kinds note unsaved changes in different places: a to-one as a bit in
        // m_dirtyToOne, so relationship 3 is tested with 1u << 3 = 8, and a to-many in the
        // relation's own modified flag.
        const bool toOne = !entity.relationship(int(i)).toMany;
        // What this context changed and has not saved stays as it is; the save writes it.
        if (toOne ? (object->m_dirtyToOne & (1u << i)) != 0 : relation.modified)
            continue;
        relation.loaded = false;
        relation.members.clear();
    }
}

void ManagedObjectContext::invalidateAll() {
    for (const auto& object : registeredObjects())
        invalidate(object.get());
}

// Handles a record that another transaction deleted. The object stays usable for whoever holds it,
// but leaves the identity map and the unit of work and loses its context.
void ManagedObjectContext::markGone(ManagedObject* object) {
    if (object->m_inserted)
        return;
    // Forgetting the object may drop the last other reference to it, and it is still needed
    // afterwards for detach. This local pointer keeps it alive until the end.
    ManagedObjectPtr keep = object->shared_from_this();
    object->m_gone = true;
    object->m_loaded = true; // nothing more to read
    object->m_rawRow.clear();
    object->m_partialValues.clear();
    unregister(object);
    m_changes->forget(keep);
    detach(object);
}

// Cuts an object off from its context. The relationships are marked loaded and empty, so that they
// read as having no members instead of asking a store that can no longer be reached.
void ManagedObjectContext::detach(ManagedObject* object) {
    object->m_context = nullptr;
    for (auto& relation : object->m_relations) {
        relation.members.clear();
        relation.pendingAdds.clear();
        relation.pendingRemoves.clear();
        relation.loaded = true;
    }
    object->m_group.reset();
}

// --- The identity map

ManagedObjectPtr ManagedObjectContext::registeredObject(int entity, qint64 key) const {
    // The cast turns a negative index into a very large number, so this one test refuses both ends
    // of the range.
    if (size_t(entity) >= m_registered.size())
        return nullptr;
    const auto& registered = m_registered[size_t(entity)];
    auto found = registered.find(key);
    // An entry may outlive its object, in which case lock answers null, just as for a key that is
    // not in the map.
    return found == registered.end() ? nullptr : found->second.lock();
}

// The list holds its objects strongly, so callers can detach or unregister them while walking it
// without one vanishing midway.
std::vector<ManagedObjectPtr> ManagedObjectContext::registeredObjects() const {
    std::vector<ManagedObjectPtr> objects;
    objects.reserve(registeredObjectCount());
    for (const auto& registered : m_registered)
        for (const auto& [key, entry] : registered)
            if (auto object = entry.lock())
                objects.push_back(std::move(object));
    return objects;
}

void ManagedObjectContext::registerObject(const ManagedObjectPtr& object) {
    const auto entity = size_t(object->m_entity->entityIndex());
    if (m_registered.size() <= entity)
        m_registered.resize(entity + 1);
    auto [entry, added] = m_registered[entity].try_emplace(object->m_key, object);
    if (added)
        ++m_entries;
    else
        entry->second = object; // the entry of an object that went
    // An object is counted once, however often it is registered. After a save it is registered
    // again under its store key; m_registry is set by then, so neither the live count nor the
    // block's count rises a second time.
    if (!object->m_registry) {
        object->m_registry = m_alive;
        m_alive->fetch_add(1, std::memory_order_relaxed);
        if (m_blockDepth > 0)
            ++m_blockRegistrations;
    }
    dropGoneEntries();
}

void ManagedObjectContext::unregister(ManagedObject* object) {
    const auto entity = size_t(object->m_entity->entityIndex());
    if (entity < m_registered.size()) {
        auto& registered = m_registered[entity];
        if (auto entry = registered.find(object->m_key); entry != registered.end()) {
            const ManagedObjectPtr held = entry->second.lock();
            // The key may by now belong to another live object, whose entry must stay. The entry
            // is erased only if it is expired or names this very object.
            if (!held || held.get() == object) {
                registered.erase(entry);
                --m_entries;
            }
        }
    }
    // The object counts itself out of the counter it was given, not out of m_alive, which is a new
    // one after a change of coordinator. Clearing the pointer keeps it from being counted out
    // twice.
    if (object->m_registry) {
        object->m_registry->fetch_sub(1, std::memory_order_relaxed);
        object->m_registry.reset();
    }
}

void ManagedObjectContext::dropGoneEntries() {
    // The entry of an object that went keeps a little memory (and the object's own, when they were made in
    // one piece): such entries are dropped once they are as many as the live objects, one pass over the map
    // per as many registrations.
    constexpr size_t fewEntries = 1024;
    const size_t alive = registeredObjectCount();
    // With 300 live objects the pass starts at 300 + 1024 = 1324 entries; with 5000 it starts at
    // 10000. Below that the leftovers are cheaper to keep than to look for.
    if (m_entries < alive + std::max(alive, fewEntries))
        return;
    m_entries = 0;
    for (auto& registered : m_registered) {
        std::erase_if(registered, [](const auto& entry) { return entry.second.expired(); });
        // The table of a map that held a whole library shrinks with it.
        if (registered.bucket_count() > 4 * registered.size() + 64)
            registered.rehash(0);
        m_entries += registered.size();
    }
}

// Drops the objects that only other objects of this context still hold, which plain reference
// counting cannot free when they point at each other. It marks what is used from outside, follows
// the relationships from there, and unlinks the rest.
void ManagedObjectContext::releaseUnusedObjects() {
    // The ring's strong pointers would look like outside holders and keep everything recent alive,
    // so it is emptied before the holders are counted.
    forgetRecent();
    std::vector<ManagedObjectPtr> objects = registeredObjects();
    std::unordered_map<const ManagedObject*, size_t> indexOf;
    indexOf.reserve(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        indexOf.emplace(objects[i].get(), i);
    // The objects an object holds through its relationships (changes not yet applied included).
    const auto eachHeld = [&indexOf](const ManagedObject& object, const auto& visit) {
        const auto each = [&](const std::vector<ManagedObjectPtr>& members) {
            for (const auto& member : members)
                if (auto found = indexOf.find(member.get()); found != indexOf.end())
                    visit(found->second);
        };
        for (const auto& relation : object.m_relations) {
            each(relation.members);
            each(relation.pendingAdds);
            each(relation.pendingRemoves);
        }
    };
    // An object is used from outside when it has more holders than `objects` and the registered objects'
    // relationships: a caller, the unit of work (which holds every changed, inserted or deleted object), a
    // value of another thread. Whatever such an object reaches stays; the rest only the context's own
    // objects hold, among themselves.
    std::vector<long> heldInside(objects.size(), 0);
    // Each occurrence counts, because each is a shared pointer of its own. An object listed both
    // in members and in pendingAdds adds two, just as it does to use_count.
    for (const auto& object : objects)
        eachHeld(*object, [&heldInside](size_t held) { ++heldInside[held]; });
    std::vector<char> used(objects.size(), 0);
    std::vector<size_t> reached;
    for (size_t i = 0; i < objects.size(); ++i) {
        const ManagedObject& object = *objects[i];
        // If A and B hold only each other, A has two holders: the list and B. That equals 1 +
        // heldInside, so A is unused. A caller holding A makes it three, which keeps A, and B
        // through it. Objects with unsaved insertions, deletions or updates stay in any case.
        if (objects[i].use_count() > 1 + heldInside[i] || object.m_inserted || object.m_deleted ||
            object.m_inUpdatedList) {
            used[i] = 1;
            reached.push_back(i);
        }
    }
    // Spreads the mark with a list of work instead of recursion, so long chains of related objects
    // do not deepen the stack. Marking before pushing lets each object enter the list once, which
    // ends the loop on cycles too.
    while (!reached.empty()) {
        const size_t i = reached.back();
        reached.pop_back();
        eachHeld(*objects[i], [&](size_t held) {
            if (!used[held]) {
                used[held] = 1;
                reached.push_back(held);
            }
        });
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        if (used[i])
            continue;
        // Emptying the relationships breaks the cycles among unused objects, so that they can be
        // freed once the list lets go. No used object loses a member by this, since whatever a
        // used object reaches was marked.
        ManagedObject* object = objects[i].get();
        for (auto& relation : object->m_relations) {
            relation.members.clear();
            relation.pendingAdds.clear();
            relation.pendingRemoves.clear();
            relation.loaded = false;
        }
        unregister(object);
    }
    // The objects are let go only after all of them are unlinked. The number left then sets the
    // mark at which endBlock runs the next pass.
    objects.clear();
    m_aliveAtRelease = registeredObjectCount();
    dropGoneEntries();
}

ManagedObjectPtr ManagedObjectContext::objectFor(const EntityDescription& entity, qint64 key,
                                                 const std::shared_ptr<FetchGroup>& group) {
    if (ManagedObjectPtr object = registeredObject(entity.entityIndex(), key)) {
        // A fault moves to the newest group it was answered in, while a loaded object has no row
        // left to read and stays where it is. The index is the group's size before the push: in a
        // group of three it becomes 3, its own place.
        if (group && !object->m_loaded && object->m_group != group) {
            object->m_group = group;
            object->m_groupIndex = quint32(group->members.size());
            group->members.push_back(object);
        }
        return object;
    }
    // The new object is a fault: m_loaded keeps its initial false, and no values are allocated. It
    // is registered before it is returned, so a second request for the same key finds this object
    // and makes no twin.
    ManagedObjectPtr object = entity.instantiate();
    object->m_entity = &entity;
    object->m_context = this;
    object->m_key = key;
    // Values are made when the row is decoded.
    object->m_relations.resize(entity.relationships().size());
    registerObject(object);
    if (group) {
        object->m_group = group;
        object->m_groupIndex = quint32(group->members.size());
        group->members.push_back(object);
    }
    return object;
}

// Holds strong pointers to the latest objects, so that one just answered is not freed and read
// again when asked for shortly after.
void ManagedObjectContext::keepRecent(const ManagedObjectPtr& object) {
    // An object already in the ring is only marked and keeps its place. A second entry would hold
    // it twice and could clear its flags while the other entry remained.
    if (object->m_recent) {
        object->m_recentAgain = true;
        return;
    }
    object->m_recent = true;
    if (m_recent.size() < recentObjects) {
        m_recent.push_back(object);
        return;
    }
    // In a full ring m_recentNext names the oldest entry. After slot 0 is replaced, slot 1 is the
    // oldest, and the remainder brings the position back to 0 after the last slot. The flags are
    // cleared first, as the assignment may free the old object.
    ManagedObjectPtr& oldest = m_recent[m_recentNext];
    oldest->m_recent = false;
    oldest->m_recentAgain = false;
    oldest = object;
    m_recentNext = (m_recentNext + 1) % recentObjects;
}

void ManagedObjectContext::keepRecentAnsweredAgain() {
    std::vector<ManagedObjectPtr> kept;
    // From the oldest on, so that the ring keeps its order.
    for (size_t i = 0; i < m_recent.size(); ++i) {
        // In a full ring of four with m_recentNext at 2, the visit goes 2, 3, 0, 1, which is
        // oldest to newest.
        ManagedObjectPtr& object = m_recent[(m_recentNext + i) % m_recent.size()];
        // The mark is used up by the pass: an object that is kept must be answered once more
        // before the next pass to stay again.
        if (std::exchange(object->m_recentAgain, false))
            kept.push_back(std::move(object));
        else
            object->m_recent = false;
    }
    m_recent = std::move(kept);
    // The kept objects now lie oldest first from slot 0, so position 0 is right whether the ring
    // has room or is still full.
    m_recentNext = 0;
}

void ManagedObjectContext::forgetRecent() {
    // The flags are cleared along with the ring. An object that lives on with m_recent set would
    // be taken for a member by keepRecent and not be held again.
    for (const auto& object : m_recent) {
        object->m_recent = false;
        object->m_recentAgain = false;
    }
    m_recent.clear();
    m_recentNext = 0;
}

Result<ManagedObjectPtr> ManagedObjectContext::existingObject(const ObjectID& id) {
    if (!m_coordinator || !id.isValid())
        return fail(Error(StoreError::objectNotFound,
                          QStringLiteral("no object with identifier %1").arg(id.uriRepresentation())));
    const ObjectModel& model = m_coordinator->managedObjectModel();
    // Identifiers are tied to a model by the address of their entity description. An equal index
    // is not enough: the description at that index must be the very one the identifier points to.
    if (id.entity()->entityIndex() >= model.entityCount() ||
        &model.entity(id.entity()->entityIndex()) != id.entity())
        return fail(
            Error(StoreError::objectNotFound,
                  QStringLiteral("the identifier %1 belongs to another model").arg(id.uriRepresentation())));
    if (auto object = registeredObject(id.entity()->entityIndex(), id.primaryKey())) {
        keepRecent(object);
        // New and loaded objects are answered without asking the store. A fault is read first,
        // because only the read shows whether its row still exists; m_gone is therefore tested
        // after loading.
        if (object->m_inserted || object->m_loaded)
            return object;
        if (auto loaded = m_loader->loadRows(*id.entity(), {object.get()}); !loaded)
            return fail(loaded.error());
        if (!object->m_gone)
            return object;
        return fail(Error(StoreError::objectNotFound,
                          QStringLiteral("no object with identifier %1").arg(id.uriRepresentation())));
    }
    // A temporary identifier stands for an object not yet saved. If it is not registered, there is
    // no row in the store to look for either.
    if (id.isTemporaryID())
        return fail(Error(StoreError::objectNotFound,
                          QStringLiteral("no object with identifier %1").arg(id.uriRepresentation())));
    ManagedObjectPtr object = objectFor(*id.entity(), id.primaryKey(), nullptr);
    keepRecent(object);
    if (auto loaded = m_loader->loadRows(*id.entity(), {object.get()}); !loaded)
        return fail(loaded.error());
    if (object->m_gone)
        return fail(Error(StoreError::objectNotFound,
                          QStringLiteral("no object with identifier %1").arg(id.uriRepresentation())));
    return object;
}

// --- Reading

Result<std::vector<ManagedObjectPtr>> ManagedObjectContext::fetch(const FetchRequest& request) {
    return ContextQuery(*this).fetch(request);
}

Result<qsizetype> ManagedObjectContext::count(const FetchRequest& request) {
    return ContextQuery(*this).count(request);
}

Result<std::vector<std::vector<SqlValue>>> ManagedObjectContext::aggregate(const FetchRequest& request,
                                                                           const SqlTerm& columns,
                                                                           const QByteArray& groupBy) {
    return ContextQuery(*this).aggregate(request, columns, groupBy);
}

Result<std::vector<std::vector<QVariant>>>
ManagedObjectContext::attributeValues(const FetchRequest& request, const QStringList& attributes) {
    return ContextQuery(*this).attributeValues(request, attributes);
}

Result<bool> ManagedObjectContext::readsInOrder(const FetchRequest& request) {
    return ContextQuery(*this).readsInOrder(request);
}

Result<std::vector<qint64>> ManagedObjectContext::fetchKeys(const FetchRequest& request) {
    return ContextQuery(*this).fetchKeys(request);
}

Result<std::vector<ObjectID>> ManagedObjectContext::objectIDsSharingValue(const QString& entityName,
                                                                          const QString& attributeName) {
    return ContextQuery(*this).objectIDsSharingValue(entityName, attributeName);
}

VoidResult ManagedObjectContext::prefetch(const std::vector<ManagedObjectPtr>& objects,
                                          const QStringList& relationshipKeyPaths) {
    return m_loader->prefetch(objects, relationshipKeyPaths);
}

void ManagedObjectContext::refreshAllObjects() {
    // What changed in the store since it was read is found in the history and read again on access;
    // what did not change is exactly what a new read would give, so it stays cached.
    if (!m_coordinator)
        return;
    // The catch-up inside beginRead does all the work. Within a read or write transaction already
    // open beginRead skips it, so the refresh then has no effect.
    if (beginRead())
        endRead();
}

// --- Changing

ManagedObjectPtr ManagedObjectContext::insertNewObject(const EntityDescription& entity) {
    // Unlike a fault from objectFor, a new object gets its value slots now and counts as loaded,
    // with empty relationships and a count of 0. Reading it therefore does not turn to the store,
    // which has no row for it.
    ManagedObjectPtr object = entity.instantiate();
    object->m_entity = &entity;
    object->m_context = this;
    // This key only identifies the object within the context until it is saved; save then
    // registers it anew under the key the store assigned.
    object->m_key = m_changes->nextTemporaryKey();
    object->m_values.resize(entity.attributes().size());
    object->m_relations.resize(entity.relationships().size());
    for (auto& relation : object->m_relations) {
        relation.loaded = true;
        relation.cachedCount = 0;
    }
    object->m_loaded = true;
    object->m_inserted = true;
    registerObject(object);
    m_changes->didInsert(object);
    return object;
}

void ManagedObjectContext::deleteObject(const ManagedObjectPtr& object) {
    m_changes->deleteObject(object);
}

bool ManagedObjectContext::hasChanges() const {
    return m_changes->hasChanges();
}

size_t ManagedObjectContext::changeMark() {
    return m_changes->changeMark();
}

void ManagedObjectContext::rollbackToMark(size_t mark) {
    m_changes->rollbackToMark(mark);
}

std::uint64_t ManagedObjectContext::undoGeneration() const {
    return m_changes->undoGeneration();
}

void ManagedObjectContext::rollback() {
    m_changes->rollback();
}

// Cuts off every live object and drops all unsaved changes. Objects that callers still hold stay
// valid but no longer have a context.
void ManagedObjectContext::reset() {
    forgetRecent();
    const std::vector<ManagedObjectPtr> objects = registeredObjects();
    for (const auto& object : objects) {
        detach(object.get());
        unregister(object.get());
    }
    for (auto& registered : m_registered)
        registered = {};
    m_entries = 0;
    m_aliveAtRelease = 0;
    // The tracker's list is walked before clear empties it.
    for (const auto& object : m_changes->inserted())
        detach(object.get());
    m_changes->clear();
}

// --- Saving

bool ManagedObjectContext::storeLost() const {
    return m_coordinator && StoreWriteGate::lost(m_coordinator->storeDescription().url).has_value();
}

bool ManagedObjectContext::isReadOnly() const {
    return m_coordinator && m_coordinator->isReadOnly();
}

// Writes all pending changes or none. The order matters: take the write lock, catch up with
// others, work out derived columns, write rows, append history, commit, and only then change the
// context's own bookkeeping.
VoidResult ManagedObjectContext::save() {
    if (!m_changes->hasChanges())
        return {};
    if (isReadOnly())
        return fail(Error(StoreError::readOnly, QStringLiteral("the library is open for reading only")));
    // A WriteScope that could not begin leaves itself here. Until it ends, saves fail with its
    // error and do not take a lock of their own, which the code around the scope would not know
    // about.
    if (m_refusedWrite)
        return fail(*m_refusedWrite->error());
    if (auto connected = ensureConnection(); !connected)
        return connected;
    // A read scope around the save is suspended for the write and taken up again after it.
    const bool resumeRead = m_read.isActive();
    // SQLite does not nest transactions, so the read has to end before the write can begin.
    // Whether it was active must be asked before the commit.
    m_read.commit();
    // The destructor takes the read up again on every way out, early returns included. It is
    // declared before the transaction below and so destroyed after it, which means that the write
    // has ended when the new read begins. m_readDepth is not touched, so the outer scope's endRead
    // still closes the read.
    struct Resume {
        ManagedObjectContext* context;
        bool active;
        ~Resume() {
            if (!active)
                return;
            if (auto begun =
                    SqliteTransaction::begin(*context->m_connection, SqliteTransaction::Kind::read)) {
                context->m_read = std::move(*begun);
                context->catchUpHistory();
            }
        }
    } resume{this, resumeRead};
    // Inside a write scope the lock is held already: the save writes in its transaction.
    SqliteTransaction own;
    SqliteTransaction* transaction = &m_write;
    if (!m_write.isActive()) {
        auto begun = SqliteTransaction::begin(*m_connection, SqliteTransaction::Kind::write);
        if (!begun)
            return fail(begun.error());
        own = std::move(*begun);
        transaction = &own;
    }
    // Holding the write lock, take in what others wrote before: our transaction directly follows it. A
    // write scope that took the lock did so already.
    const bool caughtUp = transaction == &m_write && m_writeCaughtUp;
    // The flag serves one save. A later save takes a lock of its own, and others may have written
    // before it.
    m_writeCaughtUp = false;
    // Say the last token seen is 20, another context wrote 21, and this save becomes 22. Moving on
    // to 22 without taking in 21 would leave its changes unnoticed, as later catch-ups read only
    // what follows 22.
    if (!caughtUp)
        if (auto caught = catchUpHistory(); !caught)
            return caught;
    // Derived columns are worked out from the objects as they are about to be saved, before any write.
    ContextDerivedValues derived(*this);
    if (auto prepared = derived.prepare(); !prepared)
        return prepared;
    ContextChangeWriter writer(*this, &derived);
    VoidResult written = writer.write();
    // This comes after the writer, because the derived columns of new records need the keys that
    // their rows received.
    if (written)
        written = derived.writeRemaining(*m_connection, writer.insertedKeys());
    qint64 token = 0;
    if (written) {
        // The history entry shares the transaction with the rows, so other contexts see both or
        // neither.
        auto appended =
            ContextChangeWriter::appendHistory(*m_connection, m_transactionAuthor, writer.takeHistory());
        if (appended)
            token = *appended;
        else
            written = fail(appended.error());
    }
    // Within a bulk write scope this part is put off, and m_syncDeferred records that it is owed.
    // The outermost scope makes up for it once at its end.
    const bool sync = m_bulkWrites == 0;
    if (written)
        written = derived.didKeep(*m_connection, token, sync);
    if (written)
        written = transaction->commit();
    if (!written) {
        // The objects go back to their temporary keys, under which they are still registered, and
        // the tracker keeps its changes. The save can then be tried again.
        transaction->rollback();
        writer.restoreTemporaryKeys();
        return written;
    }
    m_lastSeenToken = token;
    m_syncDeferred = m_syncDeferred || !sync;
    // The new objects are registered under their store keys.
    for (auto& [object, temporaryKey] : writer.assignedKeys()) {
        // The old entry is taken out of the count here, and registerObject counts the new one.
        // Without the erase the object would be found under both keys.
        auto& registered = m_registered[size_t(object->m_entity->entityIndex())];
        if (registered.erase(temporaryKey) > 0)
            --m_entries;
        registerObject(object->shared_from_this());
    }
    m_changes->didSave();
    m_coordinator->didCommit();
    return {};
}

// Ends in one of three ways: it began the write and will end it, an outer scope already holds the
// lock and this one does nothing, or it failed and carries an error.
ManagedObjectContext::WriteScope::WriteScope(ManagedObjectContext& context) : m_context(context) {
    if (auto connected = context.ensureConnection(); !connected) {
        m_error = connected.error();
    } else if (context.m_write.isActive()) {
        // m_began stays false, so the end of this inner scope does not roll back the outer scope's
        // transaction.
        return; // an outer scope holds the lock
    } else if (context.m_connection->inTransaction()) {
        m_error = Error(StoreError::sqlite, QStringLiteral("the write lock cannot be taken inside a read"));
    } else if (auto begun = SqliteTransaction::begin(*context.m_connection, SqliteTransaction::Kind::write);
               !begun) {
        m_error = begun.error();
    } else {
        context.m_write = std::move(*begun);
        m_began = true;
        ++context.m_writeScopes;
        // The run's lookups see everything saved before the lock.
        if (auto caught = context.catchUpHistory(); !caught) {
            m_error = caught.error();
            context.m_write.rollback();
        } else {
            context.m_writeCaughtUp = true;
        }
    }
    // The first scope to fail is the one recorded. A failed scope nested in it does not replace
    // it, so the refusal lasts until the outer one ends.
    if (m_error && !context.m_refusedWrite)
        context.m_refusedWrite = this;
}

ManagedObjectContext::WriteScope::~WriteScope() {
    if (m_context.m_refusedWrite == this)
        m_context.m_refusedWrite = nullptr;
    if (!m_began)
        return;
    m_context.m_writeCaughtUp = false;
    // A save commits the scope's transaction itself. What is still open here was not saved, and
    // the lock is given up without keeping it.
    m_context.m_write.rollback();
}

bool ManagedObjectContext::WriteScope::isActive() const {
    return m_context.m_write.isActive();
}

const std::vector<ManagedObjectPtr>& ManagedObjectContext::insertedObjects() const {
    return m_changes->inserted();
}

Result<bool> ManagedObjectContext::derivedColumnsCurrent(const QString& name) {
    return readDerivedColumnsState(name, &DerivedColumnsState::isCurrent);
}

Result<bool> ManagedObjectContext::derivedColumnsFilled(const QString& name) {
    return readDerivedColumnsState(name, &DerivedColumnsState::isFilled);
}

Result<bool> ManagedObjectContext::readDerivedColumnsState(const QString& name,
                                                           Result<bool> (*check)(SqliteConnection&,
                                                                                 const DerivedColumns&)) {
    if (!m_coordinator)
        return fail(Error(StoreError::noStore, QStringLiteral("the context has no coordinator")));
    for (const auto& set : m_coordinator->derivedColumns()) {
        if (set->name() != name)
            continue;
        // The check runs inside a read, so the state it reports and the history just taken in
        // belong to the same snapshot.
        if (auto begun = beginRead(); !begun)
            return fail(begun.error());
        auto state = check(*m_connection, *set);
        endRead();
        return state;
    }
    // An unknown name is answered with false, not with an error as in beginDerivedColumnsWrite:
    // columns that the store does not have are neither current nor filled.
    return false;
}

// Shared start of the two maintenance steps. On success the caller owns an open write transaction
// and has to commit it for its work to last.
Result<ManagedObjectContext::DerivedColumnsWrite>
ManagedObjectContext::beginDerivedColumnsWrite(const QString& name, const char* what) {
    if (!m_coordinator)
        return fail(Error(StoreError::noStore, QStringLiteral("the context has no coordinator")));
    std::shared_ptr<const DerivedColumns> set;
    for (const auto& candidate : m_coordinator->derivedColumns())
        if (candidate->name() == name)
            set = candidate;
    if (!set)
        return fail(
            Error(StoreError::unknownEntity, QStringLiteral("no derived columns named %1").arg(name)));
    if (auto connected = ensureConnection(); !connected)
        return fail(connected.error());
    if (m_read.isActive())
        return fail(Error(StoreError::openFailed,
                          QStringLiteral("a %1 cannot run inside a read scope").arg(QLatin1String(what))));
    auto transaction = SqliteTransaction::begin(*m_connection, SqliteTransaction::Kind::write);
    if (!transaction)
        return fail(transaction.error());
    // The values are about to be computed from cached objects, so these must first match the store
    // as it stands under the lock.
    if (auto caught = catchUpHistory(); !caught)
        return fail(caught.error());
    return DerivedColumnsWrite{std::move(set), std::move(*transaction)};
}

// Redoes derived columns whose related records changed, a portion per call, so that the write lock
// is not held for long. The caller repeats it until the step says finished.
Result<ManagedObjectContext::FillStep> ManagedObjectContext::refreshStaleDerivedColumns(const QString& name,
                                                                                        int batch) {
    auto begun = beginDerivedColumnsWrite(name, "refresh");
    if (!begun)
        return fail(begun.error());
    const std::shared_ptr<const DerivedColumns> set = begun->set;
    SqliteTransaction* transaction = &begun->transaction;
    constexpr int recordsAtOnce = 64;
    auto stale = DerivedColumnsState::staleRecords(*m_connection, *set, recordsAtOnce);
    if (!stale)
        return fail(stale.error());
    const ObjectModel& model = m_coordinator->managedObjectModel();
    const EntityDescription* owner = model.entity(set->entityName());
    std::vector<ManagedObjectPtr> objects;
    std::unordered_set<const ManagedObject*> seen;
    std::vector<DerivedColumnsState::StaleRecord> done;
    for (const DerivedColumnsState::StaleRecord& record : *stale) {
        // The batch limits the objects to be rewritten, not the stale records. With a batch of 50,
        // a first record that leads to 200 objects is still done whole, and the loop stops before
        // the second. Each call thus makes progress, however small the batch.
        if (!done.empty() && qsizetype(objects.size()) >= batch)
            break;
        // Noted before the checks below, so a record that is gone or of an unknown entity is
        // cleared as well and does not come back in every call.
        done.push_back(record);
        const EntityDescription* entity = model.entity(record.entity);
        if (!owner || !entity)
            continue;
        // The related record's way back to the records of the set's entity.
        int inverse = -1;
        for (const DerivedColumns::Dependency& dependency : set->dependencies()) {
            const int relationship = owner->relationshipIndex(dependency.relationship);
            if (relationship >= 0 && owner->relationship(relationship).destination == entity->entityIndex())
                inverse = owner->relationship(relationship).inverse;
        }
        auto related = existingObject(ObjectID(entity, record.key));
        if (inverse < 0 || !related)
            continue; // gone: its records were redone when it was deleted
        std::vector<ManagedObjectPtr> members;
        if (entity->relationship(inverse).toMany)
            members = (*related)->toMany(inverse);
        else if (auto one = (*related)->toOne(inverse))
            members.push_back(one);
        // Two stale records may lead to the same object; the set lets it through once, so its
        // columns are computed and written once.
        for (auto& member : members)
            if (seen.insert(member.get()).second)
                objects.push_back(std::move(member));
    }
    if (auto loaded = m_loader->prefetch(objects, ContextDerivedValues::relationships(*set)); !loaded)
        return fail(loaded.error());
    if (auto written = ContextDerivedValues::write(*m_connection, *set, objects); !written)
        return fail(written.error());
    // Only the records handled in this call are cleared, in the same transaction as the new
    // values. If the commit fails, they remain stale and are taken up again.
    if (auto cleared = DerivedColumnsState::clearStale(*m_connection, *set, done); !cleared)
        return fail(cleared.error());
    FillStep step;
    // Ten records found and all ten handled means finished. With 64 found, more may be waiting
    // even if all were handled, so another call has to look; if it finds none, 0 == 0 and 0 < 64
    // end the work.
    step.finished = done.size() == stale->size() && stale->size() < size_t(recordsAtOnce);
    step.complete = step.finished;
    if (auto committed = transaction->commit(); !committed)
        return fail(committed.error());
    return step;
}

// Fills the columns of the whole entity in steps. The first call passes 0 as afterKey, and each
// later one passes the nextKey of the step before, so the work can pause between transactions.
Result<ManagedObjectContext::FillStep> ManagedObjectContext::fillDerivedColumns(const QString& name,
                                                                                qint64 afterKey, int batch) {
    auto begun = beginDerivedColumnsWrite(name, "fill");
    if (!begun)
        return fail(begun.error());
    const std::shared_ptr<const DerivedColumns> set = begun->set;
    SqliteTransaction* transaction = &begun->transaction;
    // Only the first step marks the fill as begun and runs the set's own statements. Passing 0
    // again starts the fill over.
    if (afterKey <= 0) {
        if (auto begun = DerivedColumnsState::beginFill(*m_connection, *set); !begun)
            return fail(begun.error());
        if (auto made = ContextDerivedValues::run(*m_connection, set->fillStatements()); !made)
            return fail(made.error());
    }
    FetchRequest request(set->entityName());
    request.sqlConditions.push_back(SqlTerm{"t0.Z_PK > ?", {SqlValue(afterKey)}});
    // At least one record is asked for, so a batch of zero or less still moves forward.
    request.fetchLimit = std::max(batch, 1);
    request.relationshipKeyPathsForPrefetching = ContextDerivedValues::relationships(*set);
    auto objects = ContextQuery(*this).fetch(request);
    if (!objects)
        return fail(objects.error());
    if (auto written = ContextDerivedValues::write(*m_connection, *set, *objects); !written)
        return fail(written.error());
    FillStep step;
    step.nextKey = objects->empty() ? afterKey : objects->back()->m_key;
    // A short page means that the end was reached. 1000 records in batches of 500 take three
    // calls, with 500, 500 and 0 objects, and the empty one finishes. finished says that no
    // records are left; complete is finishFill's own answer and may still be false.
    if (qsizetype(objects->size()) < qsizetype(request.fetchLimit)) {
        step.finished = true;
        auto complete = DerivedColumnsState::finishFill(*m_connection, *set);
        if (!complete)
            return fail(complete.error());
        step.complete = *complete;
    }
    if (auto committed = transaction->commit(); !committed)
        return fail(committed.error());
    return step;
}

ManagedObjectContext::ReadScope::ReadScope(ManagedObjectContext& context) : m_context(context) {
    // A failed beginRead has already restored the depth, so the destructor must not call endRead
    // for it. m_active remembers which case it was.
    m_active = bool(context.beginRead());
}

ManagedObjectContext::ReadScope::~ReadScope() {
    if (m_active)
        m_context.endRead();
}

// Makes a long run of saves cheaper: SQLite's log is copied into the database less often, and the
// saves leave part of the derived column upkeep to the end of the scope.
ManagedObjectContext::BulkWriteScope::BulkWriteScope(ManagedObjectContext& context) : m_context(context) {
    if (!context.ensureConnection() || context.isReadOnly())
        return;
    m_active = true;
    ++context.m_bulkWrites;
    if (context.m_bulkWrites > 1)
        return; // the outer scope watches the log
    auto usual = context.m_connection->prepare("PRAGMA wal_autocheckpoint");
    // A usual size of zero or less means that automatic checkpoints are off, and one of
    // checkpointPages or more is already large enough. In both cases the setting is left alone and
    // m_usualPages stays 0, which tells the destructor that no hook was set.
    if (!usual || !usual->step().value_or(false) || usual->int64(0) <= 0 ||
        usual->int64(0) >= checkpointPages)
        return;
    // SQLite's automatic checkpoint is itself a hook of this kind, and a connection has room for
    // one. Setting ours therefore turns the usual one off, and this number is needed to bring it
    // back.
    m_usualPages = int(usual->int64(0));
    // The usual checkpoint past a larger size, noting the log's size for the end.
    sqlite3_wal_hook(
        context.m_connection->handle(),
        [](void* scope, sqlite3* db, const char* name, int frames) {
            // SQLite keeps the bare pointer to this scope, so the hook must be gone before the
            // scope is. The destructor sees to that by setting the automatic checkpoint again.
            auto* self = static_cast<BulkWriteScope*>(scope);
            self->m_logPages = frames;
            // Nothing of the log goes into a file found damaged meanwhile, nor one moved or replaced (whose
            // log went in as that was found).
            const QString& path = self->m_context.m_connection->path();
            if (frames < checkpointPages)
                return SQLITE_OK;
            const StoreWriteGate::CheckpointScope checkpointing(path);
            if (!StoreWriteGate::refusal(path, self->m_context.m_connection.get()) &&
                sqlite3_wal_checkpoint(db, name) == SQLITE_OK)
                StoreWriteGate::checkpointed(path, db);
            // The commit is already done when SQLite calls the hook. An error returned here would
            // make the committed statement look failed, so a checkpoint that did not succeed is
            // left for a later one.
            return SQLITE_OK;
        },
        this);
}

ManagedObjectContext::BulkWriteScope::~BulkWriteScope() {
    // Inner scopes only lower the count. The outermost one does the work below.
    if (!m_active || --m_context.m_bulkWrites > 0 || !m_context.m_connection)
        return;
    // Should the carry-over fail (the store busy past the wait), or the program be ending (it is work that
    // may take a while), the log stays whole and correct, and the next save of any program carries it over.
    if (std::exchange(m_context.m_syncDeferred, false) && !m_context.m_connection->inTransaction() &&
        !SqliteConnection::waitsAreGivenUp()) {
        // The sets are synced in one transaction, and once one fails the remaining ones are
        // skipped and everything is rolled back, so either all of them are carried over or none.
        if (auto transaction =
                SqliteTransaction::begin(*m_context.m_connection, SqliteTransaction::Kind::write)) {
            bool synced = true;
            for (const auto& set : m_context.m_coordinator->derivedColumns())
                synced = synced && ContextDerivedValues::sync(*m_context.m_connection, *set);
            if (synced)
                (void)transaction->commit();
            else
                transaction->rollback();
        }
    }
    if (m_usualPages == 0)
        return;
    sqlite3* db = m_context.m_connection->handle();
    // This also replaces the hook that points to this scope, so it must come before any return
    // below it.
    sqlite3_wal_autocheckpoint(db, m_usualPages);
    // What the run left in the log is copied now when a save would have at the usual size (without waiting
    // for other connections' readers: what they still read is copied by a later checkpoint).
    const QString& path = m_context.m_connection->path();
    // With a usual size of 1000 pages, a log last seen at 400 would not have been copied by a
    // normal save either, and is left to a later one.
    if (m_logPages < m_usualPages || m_context.m_connection->inTransaction())
        return;
    const StoreWriteGate::CheckpointScope scope(path);
    if (!StoreWriteGate::refusal(path, m_context.m_connection.get()) &&
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK)
        StoreWriteGate::checkpointed(path, db);
}

// All names are looked up before the transaction begins, so one unknown name refuses the whole
// request before anything is deleted.
Result<qsizetype> ManagedObjectContext::executeBatchDelete(const QStringList& entityNames) {
    std::vector<const EntityDescription*> entities;
    for (const QString& entityName : entityNames) {
        const EntityDescription* entity = entityDescription(entityName);
        if (!entity)
            return fail(
                Error(StoreError::unknownEntity, QStringLiteral("no entity named %1").arg(entityName)));
        entities.push_back(entity);
    }
    if (auto connected = ensureConnection(); !connected)
        return fail(connected.error());
    // One transaction for all of them: either every entity is emptied or none is.
    auto transaction = SqliteTransaction::begin(*m_connection, SqliteTransaction::Kind::write);
    if (!transaction)
        return fail(transaction.error());
    qsizetype deleted = 0;
    for (const EntityDescription* entity : entities) {
        auto emptied = deleteEveryRecord(entity);
        if (!emptied)
            return fail(emptied.error());
        deleted += *emptied;
    }
    if (auto committed = transaction->commit(); !committed)
        return fail(committed.error());
    // The context takes this transaction in like any other on its next read.
    m_coordinator->didCommit();
    return deleted;
}

// Empties one entity's table and whatever refers to it. It runs in the write transaction of its
// caller, which also decides whether the outcome is kept.
Result<qsizetype> ManagedObjectContext::deleteEveryRecord(const EntityDescription* entity) {
    const ObjectModel& model = m_coordinator->managedObjectModel();
    std::vector<HistoryChange> history{HistoryChange{entity->name(), HistoryChange::allDeleted, {}}};
    QByteArray sql;
    for (const auto& relationship : entity->relationships()) {
        const EntityDescription& destination = model.entity(relationship.destination);
        // Where the link is stored decides what has to be cleaned: rows of a join table are
        // removed, and a foreign key in the other table is set to NULL. A key in the entity's own
        // table goes with its rows and needs nothing.
        if (relationship.storage == RelationshipDescription::Storage::joinTable) {
            sql += "DELETE FROM " + relationship.joinTable + ";";
        } else if (relationship.storage == RelationshipDescription::Storage::inverseForeignKey) {
            const QByteArray column =
                EntityDescription::quoted(destination.relationship(relationship.inverse).name);
            sql += "UPDATE " + destination.tableName() + " SET " + column + " = NULL WHERE " + column +
                   " IS NOT NULL;";
        }
        // Noted for every storage kind, because loaded objects on the other side may still list
        // the deleted records, whichever table held the link.
        history.push_back(HistoryChange{destination.name(), HistoryChange::allRelationshipsChanged, {}});
    }
    qsizetype deleted = 0;
    VoidResult result = sql.isEmpty() ? VoidResult{} : m_connection->exec(sql);
    if (result) {
        // Run apart from the clean-up statements, because the connection's change count speaks of
        // the latest statement. It is read straight after the delete, before the history entry is
        // written.
        auto statement = m_connection->prepare("DELETE FROM " + entity->tableName());
        if (!statement)
            result = fail(statement.error());
        else if (auto ran = statement->run(); !ran)
            result = ran;
        else
            deleted = m_connection->changes();
    }
    if (result) {
        m_writeCaughtUp = false; // a history entry of ours the next save has to pass over
        auto appended = ContextChangeWriter::appendHistory(*m_connection, m_transactionAuthor, history);
        if (!appended)
            result = fail(appended.error());
        // Derived columns of the deleted records went with their rows; those that read the deleted records
        // through a relationship were not kept.
        for (const auto& set : m_coordinator->derivedColumns()) {
            if (!result)
                break;
            const EntityDescription* owner = model.entity(set->entityName());
            bool reads = false;
            // Finds out whether the set computes its values through a relationship to the emptied
            // entity. One such dependency is enough.
            for (const DerivedColumns::Dependency& dependency : set->dependencies()) {
                const int relationship = owner ? owner->relationshipIndex(dependency.relationship) : -1;
                reads = reads || (relationship >= 0 &&
                                  owner->relationship(relationship).destination == entity->entityIndex());
            }
            if (owner == entity) {
                result = ContextDerivedValues::run(*m_connection, set->clearStatements());
            } else {
                result = ContextDerivedValues::sync(*m_connection, *set);
            }
            // A set that reads the deleted records is marked as not kept, since its values still
            // reflect them. Any other set is still right and is noted as kept up to this
            // transaction's token.
            if (result)
                result = reads ? DerivedColumnsState::didNotKeep(*m_connection, *set)
                               : DerivedColumnsState::didKeep(*m_connection, *set, *appended);
        }
    }
    if (!result)
        return fail(result.error());
    return deleted;
}

} // namespace platform

/*
 * Keeps one slot per placed widget, holding the instance, its current entry, its reload policy and
 * a generation number. Click, choice and removal calls name a slot by instance id, and an id
 * without a slot is ignored. A timeline request raises the slot's generation, and its answer
 * returns through the main queue to didReceive, which stores one entry, passes it to the view and
 * sets the due timer again. Reload requests and the timer both end in requestTimeline. A shared
 * pointer must own the object before attach, because the asynchronous callbacks hold it weakly.
 */
#include "widgets/WidgetBoardPresenter.h"

#include "kit/persistence/NotificationCenterName.h"
#include "kit/persistence/WidgetCenter.h"
#include "platform/core/Clock.h"
#include "platform/core/Localized.h"
#include "platform/core/Uuid.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/DesktopServices.h"

#include <algorithm>

namespace shelvara {

WidgetBoardPresenter::WidgetBoardPresenter(std::vector<std::shared_ptr<WidgetDescription>> widgets,
                                           std::shared_ptr<WidgetInstanceStore> store,
                                           QList<WidgetInstance> instances)
    : m_widgets(std::move(widgets)), m_store(std::move(store)) {
    // An instance of an unknown kind or an unsupported size gets no slot, so the next
    // saveInstances, which writes only slots, leaves it out.
    for (WidgetInstance& instance : instances) {
        auto described = widget(instance.kind);
        if (described && described->supports(instance.family))
            addSlot(std::move(instance), std::move(described));
    }
    m_dueTimer.setSingleShot(true);
    // Capturing this is enough here: the timer is a member and cannot fire after the presenter is
    // gone.
    QObject::connect(&m_dueTimer, &QTimer::timeout, [this] { reloadDueTimelines(); });
}

WidgetBoardPresenter::~WidgetBoardPresenter() = default;

std::shared_ptr<WidgetDescription> WidgetBoardPresenter::widget(const QString& kind) const {
    for (const auto& described : m_widgets)
        if (described->kind() == kind)
            return described;
    return nullptr;
}

std::shared_ptr<WidgetTimelineProvider> WidgetBoardPresenter::provider(WidgetDescription& widget) {
    // The reference points into the map, so assigning through it stores the new provider for later
    // calls with the same kind.
    auto& made = m_providers[widget.kind()];
    if (!made)
        made = widget.makeProvider();
    return made;
}

void WidgetBoardPresenter::addSlot(WidgetInstance instance, std::shared_ptr<WidgetDescription> widget) {
    // The placeholder is fetched first because the next statement moves the widget pointer away.
    WidgetEntry placeholder = provider(*widget)->placeholder();
    m_slots.push_back(Slot{std::move(instance), std::move(widget), std::move(placeholder),
                           TimelineReloadPolicy::never(), 0});
}

// The pointer leads into m_slots, so adding or removing a slot can invalidate it. Code that waits
// for an answer keeps the instance id and looks the slot up again.
WidgetBoardPresenter::Slot* WidgetBoardPresenter::slot(const QString& instanceId) {
    auto found = std::find_if(m_slots.begin(), m_slots.end(),
                              [&](const Slot& candidate) { return candidate.instance.id == instanceId; });
    return found == m_slots.end() ? nullptr : &*found;
}

const WidgetBoardPresenter::Slot* WidgetBoardPresenter::slot(const QString& instanceId) const {
    return const_cast<WidgetBoardPresenter*>(this)->slot(instanceId);
}

// The tiles go to the view before any timeline is requested, so that a later showEntry finds its
// tile there.
void WidgetBoardPresenter::attach(const std::shared_ptr<WidgetBoardViewProtocol>& view) {
    m_view = view;
    showTiles();
    listenForReloads();
    reloadAllTimelines();
}

void WidgetBoardPresenter::detachView() {
    m_view.reset();
}

void WidgetBoardPresenter::listenForReloads() {
    // A second attach, after detachView for example, must not register the listeners again.
    if (m_listening)
        return;
    m_listening = true;
    std::weak_ptr<WidgetBoardPresenter> weak = weak_from_this();
    // The signal arrives on the bus's receiver thread; the presenter is only ever touched on the main one.
    WidgetCenter::shared().listen([weak] {
        platform::DispatchQueue::main().async([weak] {
            if (auto self = weak.lock())
                self->reloadSignalled();
        });
    });
    // The store's own notice, for changes that no signal announces (no session bus, say).
    m_booksDidUpdate =
        addObserver(platform::NotificationCenter::defaultCenter(), NotificationCenterName::booksDidUpdate,
                    [weak](const platform::Notification&) {
                        platform::DispatchQueue::main().async([weak] {
                            if (auto self = weak.lock())
                                self->requestReloadAll();
                        });
                    });
}

void WidgetBoardPresenter::reloadSignalled() {
    // The programs that save ask for a reload after each change, which the library's repositories learn
    // of too (from the store's change monitor): where the widgets read the library, the signal is a
    // notice to their repositories, which announce a change once however many notices of it arrive, and
    // that announcement reloads. Widgets that read no library reload on the signal itself.
    bool taken = false;
    // The call stands left of the || so that every provider gets the notice; the other way round,
    // the first one to take it would keep the rest from hearing of the change.
    for (const auto& [kind, made] : m_providers)
        taken = made->takeNoticeOfChange() || taken;
    if (!taken)
        requestReloadAll();
}

// The first request starts the wait and later ones join it without extending it: requests at 0, 10
// and 40 ms give one reload at about 50 ms.
void WidgetBoardPresenter::requestReloadAll() {
    if (m_reloadPending)
        return;
    m_reloadPending = true;
    std::weak_ptr<WidgetBoardPresenter> weak = weak_from_this();
    platform::DispatchQueue::main().asyncAfter(coalescing, [weak] {
        if (auto self = weak.lock()) {
            // Cleared before the reload, so a request made while it runs starts a new wait instead
            // of being lost.
            self->m_reloadPending = false;
            self->reloadAllTimelines();
        }
    });
}

void WidgetBoardPresenter::reloadAllTimelines() {
    for (Slot& each : m_slots)
        requestTimeline(each);
}

void WidgetBoardPresenter::reloadDueTimelines() {
    const QDateTime now = platform::Clock::now();
    for (Slot& each : m_slots)
        if (each.policy.isDue(now)) {
            // Not due again until its next timeline says so.
            each.policy = TimelineReloadPolicy::never();
            // With the old date still in place, scheduleDueCheck would find it past and start the
            // timer with no wait, over and over until the answer came.
            requestTimeline(each);
        }
    // The timer is single-shot and may have fired before anything was due, so it is set again even
    // when no slot was reloaded.
    scheduleDueCheck();
}

// The answer carries the generation it was asked with. If request 2 goes out while request 1 is
// still running, answer 1 no longer matches the slot and is dropped, whichever arrives first.
void WidgetBoardPresenter::requestTimeline(Slot& target) {
    const quint64 generation = ++target.generation;
    std::weak_ptr<WidgetBoardPresenter> weak = weak_from_this();
    const QString id = target.instance.id;
    provider(*target.widget)
        ->getTimeline(target.instance.configuration, [weak, id, generation](WidgetTimeline timeline) {
            platform::DispatchQueue::main().async(
                [weak, id, generation, timeline = std::move(timeline)]() mutable {
                    if (auto self = weak.lock())
                        self->didReceive(id, generation, std::move(timeline));
                });
        });
}

void WidgetBoardPresenter::didReceive(const QString& instanceId, quint64 generation,
                                      WidgetTimeline timeline) {
    Slot* target = slot(instanceId);
    // An empty timeline leaves the slot's entry and policy as they are; the test also has to come
    // before front() below.
    if (!target || target->generation != generation || timeline.entries.empty())
        return; // a removed tile, or a newer request is on its way
    // The latest entry that has started; the first when none has yet.
    const QDateTime now = platform::Clock::now();
    // The scan keeps the last started entry in list order, so it relies on entries sorted by date.
    // With entries at 9:00, 10:00 and 11:00, the one for 10:00 is picked at 10:30.
    const WidgetEntry* current = &timeline.entries.front();
    for (const WidgetEntry& candidate : timeline.entries)
        if (entryDate(candidate) <= now)
            current = &candidate;
    target->entry = *current;
    target->policy = timeline.policy;
    ++m_timelinesShown;
    if (auto view = m_view.lock())
        view->showEntry(instanceId, target->entry);
    scheduleDueCheck();
}

void WidgetBoardPresenter::scheduleDueCheck() {
    std::optional<QDateTime> earliest;
    for (const Slot& each : m_slots)
        if (const auto& date = each.policy.reloadDate(); date && (!earliest || *date < *earliest))
            earliest = *date;
    // With no dated policy left, a timer still running for an earlier one has to be stopped.
    if (!earliest) {
        m_dueTimer.stop();
        return;
    }
    // A date already past gives a wait of 0, one 25 seconds ahead gives 25000 ms, and one ten
    // minutes ahead is cut to 60000 ms, after which reloadDueTimelines finds nothing due and sets
    // the timer again.
    const qint64 wait = std::clamp<qint64>(platform::Clock::now().msecsTo(*earliest), 0, longestWait.count());
    m_dueTimer.start(std::chrono::milliseconds(wait));
}

void WidgetBoardPresenter::didClickTile(const QString& instanceId) {
    const Slot* target = slot(instanceId);
    if (!target)
        return;
    // An entry without a URL makes the click do nothing.
    if (const std::optional<QUrl> url = entryURL(target->entry))
        platform::DesktopServices::shared()->openUrl(*url);
}

void WidgetBoardPresenter::chooseBook(const QString& instanceId) {
    const Slot* target = slot(instanceId);
    if (!target)
        return;
    auto handler = target->widget->makeSelectionHandler();
    std::weak_ptr<WidgetBoardPresenter> weak = weak_from_this();
    const std::optional<QString> chosen =
        target->instance.configuration.book ? target->instance.configuration.book->identifier : std::nullopt;
    handler->provideBookOptions(
        target->instance.configuration,
        // The handler is kept until it has answered, on the main queue.
        [weak, handler, instanceId, chosen](platform::Result<QList<INBookIdentifier>> choices) {
            // If the presenter or its view has gone by the time the choices arrive, the answer is
            // dropped.
            auto self = weak.lock();
            auto view = self ? self->m_view.lock() : nullptr;
            if (!view)
                return;
            if (!choices) {
                view->showMessage(platform::Localized::string(QStringLiteral("BookChoicesFailed")));
                return;
            }
            view->showBookChoices(instanceId, *choices, chosen);
        });
}

// The tiles are shown again because hasChosenBook may have changed. They carry the old entry until
// the new timeline arrives, and the raised generation drops an answer still on its way for the
// former book.
void WidgetBoardPresenter::didChooseBook(const QString& instanceId,
                                         const std::optional<INBookIdentifier>& book) {
    Slot* target = slot(instanceId);
    if (!target)
        return;
    target->instance.configuration.book = book;
    saveInstances();
    showTiles();
    requestTimeline(*target);
}

void WidgetBoardPresenter::addWidget(const QString& kind, WidgetFamily family) {
    auto described = widget(kind);
    if (!described || !described->supports(family))
        return;
    addSlot(WidgetInstance{platform::makeUuidString(), kind, family, {}}, std::move(described));
    saveInstances();
    showTiles();
    // addSlot appends, so the last slot is the new one.
    requestTimeline(m_slots.back());
}

void WidgetBoardPresenter::removeWidget(const QString& instanceId) {
    const auto before = m_slots.size();
    std::erase_if(m_slots, [&](const Slot& each) { return each.instance.id == instanceId; });
    // An unchanged size means the id was unknown, and nothing is saved or redrawn.
    if (m_slots.size() == before)
        return;
    saveInstances();
    showTiles();
    // The removed slot may have held the earliest reload date.
    scheduleDueCheck();
}

void WidgetBoardPresenter::showTiles() {
    auto view = m_view.lock();
    if (!view)
        return;
    QList<WidgetTile> tiles;
    for (const Slot& each : m_slots)
        tiles.append(WidgetTile{each.instance.id, each.instance.kind, each.instance.family,
                                each.widget->displayName(), each.entry,
                                each.instance.configuration.book.has_value()});
    view->showTiles(tiles);
}

void WidgetBoardPresenter::saveInstances() {
    // Without a store the board works the same, but its changes are not kept.
    if (m_store)
        m_store->save(instances());
}

QList<WidgetBoardPresenter::AvailableWidget> WidgetBoardPresenter::availableWidgets() const {
    QList<AvailableWidget> available;
    for (const auto& described : m_widgets)
        available.append(AvailableWidget{described->kind(), described->displayName(),
                                         described->description(), described->supportedFamilies()});
    return available;
}

QList<WidgetInstance> WidgetBoardPresenter::instances() const {
    QList<WidgetInstance> list;
    for (const Slot& each : m_slots)
        list.append(each.instance);
    return list;
}

std::optional<WidgetEntry> WidgetBoardPresenter::entry(const QString& instanceId) const {
    const Slot* target = slot(instanceId);
    return target ? std::optional<WidgetEntry>(target->entry) : std::nullopt;
}

// Also nullopt between a due reload and its answer, since reloadDueTimelines sets the policy to
// never in the meantime.
std::optional<QDateTime> WidgetBoardPresenter::nextReloadDate(const QString& instanceId) const {
    const Slot* target = slot(instanceId);
    return target ? target->policy.reloadDate() : std::nullopt;
}

} // namespace shelvara

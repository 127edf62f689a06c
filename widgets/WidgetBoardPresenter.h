#pragma once
// Runs the placed widgets: shows each with its placeholder, asks its widget's provider for a timeline (one
// provider per widget kind, kept for the board's life, so that its repository follows the store and what
// it learnt of the store is not read again for every timeline), shows the timeline's entry, asks again when
// the timeline's reload policy comes due (read from platform::Clock), and reloads every timeline when asked
// to: by the widgets' reload signal on the session bus (which the application and the intents program send
// after saves; a notice to the library's repositories where the widgets read one) or by the store's change
// notice, one reload per change. Requests close together make one reload; answers of a
// superseded request are dropped. A click opens the book of the entry in the application; a tile's book is
// chosen from the book-selection handler's choices. Lives on the main thread; talks to its window only
// through the view protocol.

#include "widgets/WidgetBoardViewProtocol.h"
#include "widgets/WidgetDescription.h"
#include "widgets/WidgetInstance.h"
#include "widgets/WidgetInstanceStore.h"
#include "widgets/WidgetTimeline.h"

#include "platform/core/NotificationCenter.h"

#include <QList>
#include <QTimer>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace shelvara {

class WidgetBoardPresenter : public std::enable_shared_from_this<WidgetBoardPresenter> {
public:
    // Reload requests closer together than this make one reload.
    static constexpr std::chrono::milliseconds coalescing{50};
    // The policy timer looks again at least this often, so a changed clock or a sleep is caught up.
    static constexpr std::chrono::milliseconds longestWait{60 * 1000};

    struct AvailableWidget {
        QString kind;
        QString displayName;
        QString description;
        QList<WidgetFamily> families;
    };

    WidgetBoardPresenter(std::vector<std::shared_ptr<WidgetDescription>> widgets,
                         std::shared_ptr<WidgetInstanceStore> store, QList<WidgetInstance> instances);
    ~WidgetBoardPresenter();

    // Shows the tiles with their placeholders, starts listening for reloads and asks for every timeline.
    void attach(const std::shared_ptr<WidgetBoardViewProtocol>& view);
    void detachView();

    // Asks every widget for a new timeline now.
    void reloadAllTimelines();
    // The same after a short wait that merges requests arriving together.
    void requestReloadAll();
    // The widgets' reload signal arrived (another program changed the library).
    void reloadSignalled();
    // Asks again the widgets whose reload policy is due at the clock's current moment.
    void reloadDueTimelines();

    void didClickTile(const QString& instanceId);
    void chooseBook(const QString& instanceId);
    // nullopt: follow the most recently updated book again.
    void didChooseBook(const QString& instanceId, const std::optional<INBookIdentifier>& book);
    void addWidget(const QString& kind, WidgetFamily family);
    void removeWidget(const QString& instanceId);

    QList<AvailableWidget> availableWidgets() const;
    QList<WidgetInstance> instances() const;
    std::optional<WidgetEntry> entry(const QString& instanceId) const;
    // When the tile's current timeline wants a successor; nullopt for never (or an unknown tile).
    std::optional<QDateTime> nextReloadDate(const QString& instanceId) const;
    // How many timelines have been shown so far, for tests.
    int timelinesShown() const { return m_timelinesShown; }

private:
    struct Slot {
        WidgetInstance instance;
        std::shared_ptr<WidgetDescription> widget;
        WidgetEntry entry;
        TimelineReloadPolicy policy = TimelineReloadPolicy::never();
        quint64 generation = 0;
    };

    Slot* slot(const QString& instanceId);
    const Slot* slot(const QString& instanceId) const;
    std::shared_ptr<WidgetDescription> widget(const QString& kind) const;
    std::shared_ptr<WidgetTimelineProvider> provider(WidgetDescription& widget);
    void addSlot(WidgetInstance instance, std::shared_ptr<WidgetDescription> widget);
    void requestTimeline(Slot& slot);
    void didReceive(const QString& instanceId, quint64 generation, WidgetTimeline timeline);
    void showTiles();
    void saveInstances();
    void scheduleDueCheck();
    void listenForReloads();

    std::vector<std::shared_ptr<WidgetDescription>> m_widgets;
    std::shared_ptr<WidgetInstanceStore> m_store;
    std::vector<Slot> m_slots;
    std::map<QString, std::shared_ptr<WidgetTimelineProvider>> m_providers; // by widget kind
    std::weak_ptr<WidgetBoardViewProtocol> m_view;
    QTimer m_dueTimer;
    platform::NotificationCenter::Token m_booksDidUpdate;
    bool m_reloadPending = false;
    bool m_listening = false;
    int m_timelinesShown = 0;
};

} // namespace shelvara

#pragma once
// What a widget's timeline provider answers: a placeholder at once (no store access), a snapshot of one
// entry, and a timeline, each for the widget's configuration (the chosen book). Each completion is called
// exactly once, on whatever queue the provider's last piece of work finished.

#include "kit/model/BookSelectionIntent.h"
#include "widgets/WidgetEntry.h"
#include "widgets/WidgetTimeline.h"

#include <functional>

namespace shelvara {

class WidgetTimelineProvider {
public:
    using EntryCompletion = std::function<void(WidgetEntry)>;
    using TimelineCompletion = std::function<void(WidgetTimeline)>;

    virtual ~WidgetTimelineProvider() = default;

    virtual WidgetEntry placeholder() const = 0;
    virtual void getSnapshot(const BookSelectionIntent& configuration, EntryCompletion completion) = 0;
    virtual void getTimeline(const BookSelectionIntent& configuration, TimelineCompletion completion) = 0;
    // Another program asked for a reload after a change: a provider that reads the library hands the notice
    // to its repository (LocalBookRepository::takeNoticeOfChange), which announces a change it has not
    // seen yet. False when it reads no library.
    virtual bool takeNoticeOfChange() { return false; }
};

} // namespace shelvara

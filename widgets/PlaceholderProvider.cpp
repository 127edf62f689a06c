/*
 * Answers both requests from the entry given at construction, ignoring the configuration and
 * calling the completion before returning.
 */
#include "widgets/PlaceholderProvider.h"

namespace shelvara {

void PlaceholderProvider::getSnapshot(const BookSelectionIntent&, EntryCompletion completion) {
    completion(m_placeholder);
}

void PlaceholderProvider::getTimeline(const BookSelectionIntent&, TimelineCompletion completion) {
    completion(WidgetTimeline{{m_placeholder}, TimelineReloadPolicy::never()});
}

} // namespace shelvara

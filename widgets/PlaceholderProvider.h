#pragma once
// The timeline provider of a widget whose library cannot be opened: every snapshot and timeline is the
// widget's placeholder entry, which reads nothing, and it never asks to be reloaded.

#include "widgets/WidgetTimelineProvider.h"

namespace shelvara {

class PlaceholderProvider : public WidgetTimelineProvider {
public:
    explicit PlaceholderProvider(WidgetEntry placeholder) : m_placeholder(std::move(placeholder)) {}

    WidgetEntry placeholder() const override { return m_placeholder; }
    void getSnapshot(const BookSelectionIntent&, EntryCompletion completion) override;
    void getTimeline(const BookSelectionIntent&, TimelineCompletion completion) override;

private:
    WidgetEntry m_placeholder;
};

} // namespace shelvara

#pragma once
// What the quote bubble list tells the screen that embeds it: its add button was tapped, or a bubble.

#include "kit/model/Quote.h"

namespace shelvara {

class BubbleListView;

class BubbleListViewDelegate {
public:
    virtual ~BubbleListViewDelegate() = default;
    virtual void addDidTap(BubbleListView& view) = 0;
    virtual void bubbleDidSelect(BubbleListView& view, const Quote& quote) = 0;
};

} // namespace shelvara

#pragma once
// What the barcode scanner's presenter asks of its flow: open a found book, or end the flow.

#include "kit/model/Book.h"

namespace shelvara {

class Scanning {
public:
    virtual ~Scanning() = default;
    // The book's details in a sheet over the scanner; the scanner reads again once that sheet closes.
    virtual void showDetail(const Book& book) = 0;
    // The flow ends through its parent.
    virtual void dismiss() = 0;
};

} // namespace shelvara

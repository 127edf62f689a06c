#pragma once
// What the column picker reports to the import: the column chosen for a book field (none clears it).

#include "kit/transfer/ImportHeaderItem.h"

#include <QString>
#include <optional>

namespace shelvara {

class SelectHeaderPresenterDelegate {
public:
    virtual ~SelectHeaderPresenterDelegate() = default;
    virtual void didSelect(const std::optional<QString>& header, ImportHeaderItem item) = 0;
};

} // namespace shelvara

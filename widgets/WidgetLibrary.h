#pragma once
// The library one widget reads: a read-only store service of the widget's own, opened on first use, unless
// the program found that the library cannot be opened. Then it is never opened (another try would wait for
// a writer once more, and could change the library after the program has said that it cannot), and every
// use answers the program's reason.

#include "kit/persistence/DataPersistorService.h"
#include "platform/core/Error.h"

#include <memory>
#include <optional>

namespace shelvara {

class WidgetLibrary {
public:
    explicit WidgetLibrary(std::optional<platform::Error> unavailable);

    // Opens the store service (once), or answers why the library cannot be read.
    platform::VoidResult open();
    const std::shared_ptr<DataPersistorService>& service() const { return m_service; }

private:
    std::shared_ptr<DataPersistorService> m_service;
    std::optional<platform::Error> m_unavailable;
};

} // namespace shelvara

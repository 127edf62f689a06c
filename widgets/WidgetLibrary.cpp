/*
 * Creates the read-only service at construction without opening it; open() answers the stored
 * reason first, and otherwise leaves the opening to the service.
 */
#include "widgets/WidgetLibrary.h"

namespace shelvara {

WidgetLibrary::WidgetLibrary(std::optional<platform::Error> unavailable)
    : m_service(std::make_shared<DataPersistorService>(DataPersistorService::Access::readOnly)),
      m_unavailable(std::move(unavailable)) {}

platform::VoidResult WidgetLibrary::open() {
    if (m_unavailable)
        return platform::fail(*m_unavailable);
    return m_service->openStore();
}

} // namespace shelvara

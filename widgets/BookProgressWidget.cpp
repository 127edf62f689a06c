#include "widgets/BookProgressWidget.h"

#include "kit/services/BookSelectionIntentHandler.h"
#include "kit/services/StoreRepositories.h"
#include "platform/core/Localized.h"
#include "widgets/BookProgressProvider.h"
#include "widgets/PlaceholderProvider.h"
#include "widgets/UnavailableBookSelection.h"

namespace shelvara {

const QString BookProgressWidget::kindName = QStringLiteral("BookProgressWidget");

BookProgressWidget::BookProgressWidget(std::optional<platform::Error> unavailable)
    : m_dataPersistorService(std::make_shared<DataPersistorService>(DataPersistorService::Access::readOnly)),
      m_unavailable(std::move(unavailable)) {}

platform::VoidResult BookProgressWidget::openLibrary() {
    if (m_unavailable)
        return platform::fail(*m_unavailable);
    return m_dataPersistorService->openStore();
}

QString BookProgressWidget::displayName() const {
    return platform::Localized::string(QStringLiteral("ProgressWidgetTitle"));
}

QString BookProgressWidget::description() const {
    return platform::Localized::string(QStringLiteral("SelectBookWidgetDescription"));
}

QList<WidgetFamily> BookProgressWidget::supportedFamilies() const {
    return {WidgetFamily::systemSmall, WidgetFamily::systemMedium};
}

std::shared_ptr<WidgetTimelineProvider> BookProgressWidget::makeProvider() {
    // A library that cannot be opened shows the placeholder (the program has said why).
    if (!openLibrary())
        return std::make_shared<PlaceholderProvider>(BookProgressProvider(nullptr, nullptr).placeholder());
    const StoreRepositories made = StoreRepositories::make(m_dataPersistorService);
    // A reading-record repository of its own, not the one the book repository writes through.
    return std::make_shared<BookProgressProvider>(
        made.books, std::make_shared<CoreDataProgressRepository>(m_dataPersistorService));
}

std::shared_ptr<BookSelectionIntentHandling> BookProgressWidget::makeSelectionHandler() {
    if (auto opened = openLibrary(); !opened)
        return std::make_shared<UnavailableBookSelection>(opened.error());
    return std::make_shared<BookSelectionIntentHandler>(
        StoreRepositories::make(m_dataPersistorService).books);
}

} // namespace shelvara

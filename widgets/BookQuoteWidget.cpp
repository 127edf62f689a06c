#include "widgets/BookQuoteWidget.h"

#include "kit/services/BookSelectionIntentHandler.h"
#include "kit/services/StoreRepositories.h"
#include "platform/core/Localized.h"
#include "widgets/BookQuoteProvider.h"

namespace shelvara {

const QString BookQuoteWidget::kindName = QStringLiteral("BookQuoteWidget");

BookQuoteWidget::BookQuoteWidget() : m_dataPersistorService(std::make_shared<DataPersistorService>()) {}

QString BookQuoteWidget::displayName() const {
    return platform::Localized::string(QStringLiteral("Quotes"));
}

QString BookQuoteWidget::description() const {
    return platform::Localized::string(QStringLiteral("SelectBookWidgetDescription"));
}

QList<WidgetFamily> BookQuoteWidget::supportedFamilies() const {
    return {WidgetFamily::systemMedium, WidgetFamily::systemLarge};
}

std::shared_ptr<WidgetTimelineProvider> BookQuoteWidget::makeProvider() {
    return std::make_shared<BookQuoteProvider>(StoreRepositories::make(m_dataPersistorService).books);
}

std::shared_ptr<BookSelectionIntentHandling> BookQuoteWidget::makeSelectionHandler() {
    return std::make_shared<BookSelectionIntentHandler>(
        StoreRepositories::make(m_dataPersistorService).books);
}

} // namespace shelvara

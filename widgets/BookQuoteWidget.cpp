/*
 * Describes the quote widget and builds its timeline provider and its book selection handler. Both
 * factory methods call m_library.open() first and return a substitute that needs no store when it
 * fails. Only after a successful open is m_library.service() made into repositories, so that order
 * has to stay.
 */
#include "widgets/BookQuoteWidget.h"

#include "kit/services/BookSelectionIntentHandler.h"
#include "kit/services/StoreRepositories.h"
#include "platform/core/Localized.h"
#include "widgets/BookQuoteProvider.h"
#include "widgets/PlaceholderProvider.h"
#include "widgets/UnavailableBookSelection.h"

namespace shelvara {

const QString BookQuoteWidget::kindName = QStringLiteral("BookQuoteWidget");

BookQuoteWidget::BookQuoteWidget(std::optional<platform::Error> unavailable)
    : m_library(std::move(unavailable)) {}

QString BookQuoteWidget::displayName() const {
    return platform::Localized::string(QStringLiteral("Quotes"));
}

QString BookQuoteWidget::description() const {
    return platform::Localized::string(QStringLiteral("SelectBookWidgetDescription"));
}

QList<WidgetFamily> BookQuoteWidget::supportedFamilies() const {
    return {WidgetFamily::systemMedium, WidgetFamily::systemLarge};
}

// The temporary BookQuoteProvider can have a null repository because only its placeholder is asked
// for, which is made from the mock quote alone.
std::shared_ptr<WidgetTimelineProvider> BookQuoteWidget::makeProvider() {
    // A library that cannot be opened shows the placeholder (the program has said why).
    if (!m_library.open())
        return std::make_shared<PlaceholderProvider>(BookQuoteProvider(nullptr).placeholder());
    return std::make_shared<BookQuoteProvider>(StoreRepositories::make(m_library.service()).books);
}

std::shared_ptr<BookSelectionIntentHandling> BookQuoteWidget::makeSelectionHandler() {
    // The result is kept in a variable so that its error can be handed to the substitute handler.
    if (auto opened = m_library.open(); !opened)
        return std::make_shared<UnavailableBookSelection>(opened.error());
    return std::make_shared<BookSelectionIntentHandler>(StoreRepositories::make(m_library.service()).books);
}

} // namespace shelvara

/*
 * Connects the reading-progress widget to the book library. Both factory methods open the shared
 * m_library first and build repositories on its service only when that succeeds. When it fails,
 * each returns a substitute object instead of null, so callers need no separate error path.
 */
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
    : m_library(std::move(unavailable)) {}

QString BookProgressWidget::displayName() const {
    return platform::Localized::string(QStringLiteral("ProgressWidgetTitle"));
}

QString BookProgressWidget::description() const {
    return platform::Localized::string(QStringLiteral("SelectBookWidgetDescription"));
}

QList<WidgetFamily> BookProgressWidget::supportedFamilies() const {
    return {WidgetFamily::systemSmall, WidgetFamily::systemMedium};
}

// The temporary provider can take null repositories because placeholder() reads nothing; its
// entry, the stand-by book, is all that PlaceholderProvider receives.
std::shared_ptr<WidgetTimelineProvider> BookProgressWidget::makeProvider() {
    // A library that cannot be opened shows the placeholder (the program has said why).
    if (!m_library.open())
        return std::make_shared<PlaceholderProvider>(BookProgressProvider(nullptr, nullptr).placeholder());
    const StoreRepositories made = StoreRepositories::make(m_library.service());
    // A reading-record repository of its own, not the one the book repository writes through.
    return std::make_shared<BookProgressProvider>(
        made.books, std::make_shared<CoreDataProgressRepository>(m_library.service()));
}

std::shared_ptr<BookSelectionIntentHandling> BookProgressWidget::makeSelectionHandler() {
    // Keeps the result of open() in scope so that its error can be passed on to the substitute
    // handler, whereas makeProvider needs only success or failure.
    if (auto opened = m_library.open(); !opened)
        return std::make_shared<UnavailableBookSelection>(opened.error());
    return std::make_shared<BookSelectionIntentHandler>(StoreRepositories::make(m_library.service()).books);
}

} // namespace shelvara

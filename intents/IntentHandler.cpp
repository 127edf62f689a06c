/*
 * Picks the handler for an intent by its runtime class and wires it to repositories that share one
 * store service. The calendar and the save announcement are kept here and copied into the handlers
 * that need them.
 */
#include "intents/IntentHandler.h"

#include "intents/BookAddQuoteIntentHandler.h"
#include "intents/BookGetAllIntentHandler.h"
#include "intents/BookModifyDetailsIntentHandler.h"
#include "intents/BookUpdateProgressIntentHandler.h"
#include "kit/model/BookAddQuoteIntent.h"
#include "kit/model/BookGetAllIntent.h"
#include "kit/model/BookModifyDetailsIntent.h"
#include "kit/model/BookSelectionIntent.h"
#include "kit/model/BookUpdateProgressIntent.h"
#include "kit/persistence/DataPersistorService.h"
#include "kit/services/BookSelectionIntentHandler.h"
#include "kit/services/StoreRepositories.h"

namespace shelvara {

IntentHandler::IntentHandler(UserCalendar calendar, IntentSaveAnnouncement::Announce didSave,
                             std::shared_ptr<DataPersistorService> store)
    : m_calendar(std::move(calendar)), m_didSave(std::move(didSave)), m_store(std::move(store)) {}

// The caller must hold the returned pointer until the answer arrives, since some handlers refer to
// themselves only weakly during a fetch.
std::shared_ptr<INIntentHandling> IntentHandler::handler(const INIntent& intent) const {
    // A store passed to the constructor is reused by each call; otherwise each call creates its
    // own. This happens before the class is known, so even an unknown intent builds the
    // repositories.
    const StoreRepositories made =
        StoreRepositories::make(m_store ? m_store : std::make_shared<DataPersistorService>());
    // The pointer form of dynamic_cast gives null on a mismatch, so the tests simply fall through.
    if (dynamic_cast<const BookSelectionIntent*>(&intent))
        return std::make_shared<BookSelectionIntentHandler>(made.books, m_calendar);
    if (dynamic_cast<const BookModifyDetailsIntent*>(&intent))
        return std::make_shared<BookModifyDetailsIntentHandler>(
            made.books, made.authors, made.categories, made.series, made.tags, m_calendar, m_didSave);
    if (dynamic_cast<const BookUpdateProgressIntent*>(&intent))
        return std::make_shared<BookUpdateProgressIntentHandler>(made.books, made.progress, m_calendar,
                                                                 m_didSave);
    if (dynamic_cast<const BookGetAllIntent*>(&intent))
        return std::make_shared<BookGetAllIntentHandler>(made.books, m_calendar);
    if (dynamic_cast<const BookAddQuoteIntent*>(&intent))
        return std::make_shared<BookAddQuoteIntentHandler>(made.books, m_calendar, m_didSave);
    return nullptr;
}

} // namespace shelvara

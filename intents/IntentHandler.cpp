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
#include "kit/persistence/CoreDataAuthorRepository.h"
#include "kit/persistence/CoreDataBookRepository.h"
#include "kit/persistence/CoreDataCategoryRepository.h"
#include "kit/persistence/CoreDataContactRepository.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "kit/persistence/CoreDataSeriesRepository.h"
#include "kit/persistence/CoreDataTagRepository.h"
#include "kit/persistence/DataPersistorService.h"
#include "kit/remote/CacheImageRepository.h"
#include "kit/remote/ImageCache.h"
#include "kit/remote/NetworkImageRepository.h"
#include "kit/services/BookSelectionIntentHandler.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/UrlSession.h"

namespace shelvara {

IntentHandler::IntentHandler(UserCalendar calendar, IntentSaveAnnouncement::Announce didSave)
    : m_calendar(std::move(calendar)), m_didSave(std::move(didSave)) {}

std::shared_ptr<INIntentHandling> IntentHandler::handler(const INIntent& intent) const {
    auto imageCache = std::make_shared<ImageCache>();
    auto service = std::make_shared<DataPersistorService>();
    auto tags = std::make_shared<CoreDataTagRepository>(service);
    auto series = std::make_shared<CoreDataSeriesRepository>(service);
    auto contacts = std::make_shared<CoreDataContactRepository>(service);
    auto categories = std::make_shared<CoreDataCategoryRepository>(service);
    auto authors = std::make_shared<CoreDataAuthorRepository>(service);
    auto progress = std::make_shared<CoreDataProgressRepository>(service);
    auto network =
        std::make_shared<NetworkImageRepository>(imageCache, platform::UrlSession::shared(), nullptr);
    auto images = std::make_shared<CacheImageRepository>(imageCache, network);
    auto books =
        CoreDataBookRepository::create(service, tags, series, contacts, authors, categories, progress, images,
                                       platform::NotificationCenter::defaultCenter());

    if (dynamic_cast<const BookSelectionIntent*>(&intent))
        return std::make_shared<BookSelectionIntentHandler>(books, m_calendar);
    if (dynamic_cast<const BookModifyDetailsIntent*>(&intent))
        return std::make_shared<BookModifyDetailsIntentHandler>(books, authors, categories, series, tags,
                                                                m_calendar, m_didSave);
    if (dynamic_cast<const BookUpdateProgressIntent*>(&intent))
        return std::make_shared<BookUpdateProgressIntentHandler>(books, progress, m_calendar, m_didSave);
    if (dynamic_cast<const BookGetAllIntent*>(&intent))
        return std::make_shared<BookGetAllIntentHandler>(books, m_calendar);
    if (dynamic_cast<const BookAddQuoteIntent*>(&intent))
        return std::make_shared<BookAddQuoteIntentHandler>(books, m_calendar, m_didSave);
    return nullptr;
}

} // namespace shelvara

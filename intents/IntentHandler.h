#pragma once
// The entry of the intents program: for each intent it builds a fresh store service with every repository
// and returns the handler object of the intent's class, which owns that graph. Nothing lives from one
// intent to the next; the store and the session bus are all the programs share.

#include "intents/IntentSaveAnnouncement.h"
#include "kit/model/INIntent.h"
#include "kit/model/INIntentHandling.h"
#include "kit/persistence/DataPersistorService.h"
#include "kit/services/UserCalendar.h"

#include <memory>

namespace shelvara {

class IntentHandler {
public:
    // The calendar gives the handlers "now" and "today"; didSave runs after each successful write; store:
    // the store service the handlers use (one opened already, say), a new one when null.
    explicit IntentHandler(UserCalendar calendar = UserCalendar(),
                           IntentSaveAnnouncement::Announce didSave = IntentSaveAnnouncement::post,
                           std::shared_ptr<DataPersistorService> store = nullptr);

    // The handler for the intent: selection, modify details, update progress, get all, add quote, tested in
    // that order; null for an intent of any other class.
    std::shared_ptr<INIntentHandling> handler(const INIntent& intent) const;

private:
    UserCalendar m_calendar;
    IntentSaveAnnouncement::Announce m_didSave;
    std::shared_ptr<DataPersistorService> m_store;
};

} // namespace shelvara

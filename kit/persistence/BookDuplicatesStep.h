#pragma once
// The open's step that folds the books sharing an id (copies an older or a racing program stored) into one:
// the most recently updated copy stays (among equal times, the one stored last), the others are deleted with
// their links, and the deletion is logged for the programs that have the store open. Reads only when no id
// is shared.

#include "platform/store/StoreUpgradeStep.h"

#include <memory>

namespace platform {
class ObjectModel;
}

namespace shelvara {

class BookDuplicatesStep : public platform::StoreUpgradeStep {
public:
    explicit BookDuplicatesStep(std::shared_ptr<const platform::ObjectModel> model);

    QString name() const override;
    platform::Result<bool> isNeeded(platform::SqliteConnection& connection) const override;
    platform::VoidResult apply(platform::SqliteConnection& connection) const override;

private:
    std::shared_ptr<const platform::ObjectModel> m_model;
};

} // namespace shelvara

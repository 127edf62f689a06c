#pragma once
// The open's step that folds the books sharing an id (copies an older or a racing program stored) into one:
// the most recently updated copy stays (among equal times, the one stored last), the others are deleted with
// their links, and the deletion is logged for the programs that have the store open. Whether any id is
// shared it learns from the list the store keeps of them (BookIndex) and from the books stored after the
// list's mark, by the index of ids, without a pass over the books (a store from before the list is looked at
// whole); it reads only when no id is shared.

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

#pragma once
// The open's step that moves the legacy lists of author and category names (what older builds stored in a
// book's record) into the book's writers and categories: each name becomes a link to the stored writer or
// category of exactly that name (a new one where none is stored yet) and the list is cleared. Only lists
// still in use are moved — those of books without writers, or without categories — so the books read the
// same names afterwards. Reads only when no book has such a list (and the index of the books that hold one,
// which it adds once, exists).

#include "platform/store/StoreUpgradeStep.h"

#include <memory>

namespace platform {
class ObjectModel;
}

namespace shelvara {

class LegacyNameListsStep : public platform::StoreUpgradeStep {
public:
    explicit LegacyNameListsStep(std::shared_ptr<const platform::ObjectModel> model);

    QString name() const override;
    platform::Result<bool> isNeeded(platform::SqliteConnection& connection) const override;
    platform::VoidResult apply(platform::SqliteConnection& connection) const override;

private:
    std::shared_ptr<const platform::ObjectModel> m_model;
};

} // namespace shelvara

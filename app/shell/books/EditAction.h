#pragma once
// The bulk actions on the books selected in a list: give them a series, add tags, move them to the
// wishlist or to the library. The raw value of each is also the string-table key of its title.

#include <QIcon>
#include <QString>
#include <array>
#include <optional>

namespace shelvara {

enum class EditAction { series, tags, moveToWishlist, moveToLibrary };

inline constexpr std::array<EditAction, 4> allEditActions{
    EditAction::series, EditAction::tags, EditAction::moveToWishlist, EditAction::moveToLibrary};

// "AddSeries", "AddTags", "MoveToWishlist", "MoveToLibrary".
QString rawValue(EditAction action);
// The action whose raw value is exactly the text; nullopt for any other text.
std::optional<EditAction> editActionFromRawValue(const QString& raw);
QIcon image(EditAction action);
QString localizedString(EditAction action);

} // namespace shelvara

/*
 * Builds the sidebar's sections as plain values and translates entry ids back into what they stand
 * for. The id carries the meaning: top-level entries use the ids from mainIds, reading statuses
 * their raw value, tags and series their own id. SidebarDropHandler relies on this when it turns
 * an entry into a tab, a status or a record to fetch, so the builders and the two lookups must
 * agree.
 */
#include "app/shell/window/SidebarContent.h"

#include "kit/model/Colors.h"
#include "kit/model/Icons.h"
#include "kit/model/ImageHelpers.h"
#include "platform/core/Localized.h"
#include "platform/core/Uuid.h"

namespace shelvara {

namespace {

// Pictures are drawn at twice their size in points, so that they stay sharp on dense screens.
constexpr int symbolPixels = 40;

} // namespace

// The static local is initialised once, even with several threads calling. Ids made anew per call
// would never match in tabIndex.
const SidebarContent::MainIds& SidebarContent::mainIds() {
    static const MainIds ids{platform::makeUuidString(), platform::makeUuidString(),
                             platform::makeUuidString(), platform::makeUuidString()};
    return ids;
}

SidebarItem SidebarContent::header(const char* titleKey) {
    return SidebarItem{platform::makeUuidString(), SidebarItemType::header,
                       platform::Localized::string(QLatin1String(titleKey)), std::nullopt, std::nullopt};
}

SidebarItem SidebarContent::row(QString id, QString title, const QString& symbolName) {
    QImage image = Icons::image(symbolName, QSize(symbolPixels, symbolPixels), Colors::defaultTintColor());
    // Must stay in step with symbolPixels: 40 pixels at ratio 2 count as 20 points.
    image.setDevicePixelRatio(2.0);
    return SidebarItem{std::move(id), SidebarItemType::row, std::move(title), std::nullopt, image};
}

SidebarSectionContent SidebarContent::mainSection() {
    const auto& ids = mainIds();
    auto text = [](const char* key) { return platform::Localized::string(QLatin1String(key)); };
    return {std::nullopt,
            {row(ids.library, text("Library"), QStringLiteral("book")),
             row(ids.wishlist, text("Wishlist"), QStringLiteral("bookmark")),
             row(ids.statistics, text("Statistics"), QStringLiteral("chart.bar")),
             row(ids.quotes, text("Quotes"), QStringLiteral("quote.bubble"))}};
}

SidebarSectionContent SidebarContent::readingStatusSection() {
    std::vector<SidebarItem> items;
    const std::pair<ReadStatus, const char*> statuses[] = {{ReadStatus::toRead, "circle"},
                                                           {ReadStatus::reading, "eyeglasses"},
                                                           {ReadStatus::read, "checkmark.circle.fill"}};
    // The raw value serves twice, as the entry's id, which readStatus turns back into the status,
    // and as the key of the localized title.
    for (const auto& [status, symbol] : statuses)
        items.push_back(
            row(rawValue(status), platform::Localized::string(rawValue(status)), QLatin1String(symbol)));
    return {header("ReadingStatusTitle"), std::move(items)};
}

// Does not go through row, which would look up a symbol; the picture here is a circle, dark green
// when the tag has no colour.
SidebarItem SidebarContent::tagItem(const Tag& tag) {
    const QColor color = tag.color().value_or(Colors::darkGreen());
    return SidebarItem{tag.id(), SidebarItemType::row, tag.name(), std::nullopt,
                       ImageHelpers::circle(tagCircleDiameter, color, 2.0)};
}

SidebarItem SidebarContent::seriesItem(const Series& series) {
    return row(series.id(), series.name(), QStringLiteral("rectangle.on.rectangle.angled"));
}

// An empty list still gives a section with its header and no entries.
SidebarSectionContent SidebarContent::tagsSection(const QList<Tag>& tags) {
    SidebarSectionContent content{header("Tags"), {}};
    for (const Tag& tag : tags)
        content.items.push_back(tagItem(tag));
    return content;
}

SidebarSectionContent SidebarContent::seriesSection(const QList<Series>& seriesList) {
    SidebarSectionContent content{header("Series"), {}};
    for (const Series& series : seriesList)
        content.items.push_back(seriesItem(series));
    return content;
}

// Compares ids, not positions, so reordering mainSection does not renumber the tabs. Test the
// optional before its value: 0 is a real tab, and an unknown id gives no value.
std::optional<int> SidebarContent::tabIndex(const QString& mainId) {
    const auto& ids = mainIds();
    if (mainId == ids.library)
        return 0;
    if (mainId == ids.wishlist)
        return 1;
    if (mainId == ids.statistics)
        return 2;
    if (mainId == ids.quotes)
        return 3;
    return std::nullopt;
}

std::optional<ReadStatus> SidebarContent::readStatus(const QString& entryId) {
    return readStatusFromRawValue(entryId);
}

} // namespace shelvara

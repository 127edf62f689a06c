#pragma once
// What the sidebar lists, section by section: the four top-level screens, a header and the three reading
// statuses, a header and every tag (a circle of the tag's colour), a header and every series. The ids of
// the top-level entries are made once per run; headers get a new id each time their section is built.

#include "app/shell/window/SidebarItem.h"
#include "kit/model/ReadStatus.h"
#include "kit/model/Series.h"
#include "kit/model/Tag.h"

#include <QList>
#include <optional>
#include <vector>

namespace shelvara {

// One section as built: its header (absent for the top-level section) and its entries in order.
struct SidebarSectionContent {
    std::optional<SidebarItem> header;
    std::vector<SidebarItem> items;
};

class SidebarContent {
public:
    struct MainIds {
        QString library;
        QString wishlist;
        QString statistics;
        QString quotes;
    };
    // New UUID texts, made on first use and kept for the run.
    static const MainIds& mainIds();

    static constexpr int tagCircleDiameter = 22;

    static SidebarSectionContent mainSection();
    static SidebarSectionContent readingStatusSection();
    // In the order given; the sidebar does not sort.
    static SidebarSectionContent tagsSection(const QList<Tag>& tags);
    static SidebarSectionContent seriesSection(const QList<Series>& seriesList);

    static SidebarItem tagItem(const Tag& tag);
    static SidebarItem seriesItem(const Series& series);

    // The tab of a top-level entry id (library 0, wishlist 1, statistics 2, quotes 3).
    static std::optional<int> tabIndex(const QString& mainId);
    // The reading status of a reading-status entry id ("to-read", "reading", "read").
    static std::optional<ReadStatus> readStatus(const QString& entryId);

private:
    static SidebarItem header(const char* titleKey);
    static SidebarItem row(QString id, QString title, const QString& symbolName);
};

} // namespace shelvara

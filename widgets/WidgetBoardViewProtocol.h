#pragma once
// What the widget board presenter tells its window: the tiles to show (one per placed widget, each with
// its current entry), a new entry of one tile, the books to choose from for a tile, and a message.

#include "kit/model/INBookIdentifier.h"
#include "widgets/WidgetEntry.h"
#include "widgets/WidgetFamily.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct WidgetTile {
    QString instanceId;
    QString kind;
    WidgetFamily family = WidgetFamily::systemSmall;
    // The widget's name, for the tile's tooltip and accessible name.
    QString title;
    WidgetEntry entry;
    // Whether a book was chosen for the tile (else it follows the most recently updated book).
    bool hasChosenBook = false;
};

class WidgetBoardViewProtocol {
public:
    virtual ~WidgetBoardViewProtocol() = default;

    virtual void showTiles(const QList<WidgetTile>& tiles) = 0;
    virtual void showEntry(const QString& instanceId, const WidgetEntry& entry) = 0;
    // The choices for a tile, in title order; `chosen` is the identifier chosen now, if any.
    virtual void showBookChoices(const QString& instanceId, const QList<INBookIdentifier>& choices,
                                 const std::optional<QString>& chosen) = 0;
    virtual void showMessage(const QString& message) = 0;
};

} // namespace shelvara

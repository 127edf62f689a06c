#pragma once
// The row of the import screen: the field's title at the left and, at the right, the chosen column (or the
// file's name) in the text colour, or the placeholder in grey while there is none. Both are plain text.

#include "kit/transfer/ImportItem.h"
#include "platform/ui/CellRenderer.h"

#include <QColor>
#include <QString>
#include <optional>

namespace shelvara {

class RightDetailPlaceholderTableViewCell : public platform::CellRenderer<ImportItem> {
public:
    // What a row shows at the right, and in which colour.
    struct Detail {
        QString text;
        bool isPlaceholder = false;
    };
    static Detail configure(const std::optional<QString>& detail, const QString& placeholder);
    static QColor placeholderColor() { return QColor(142, 142, 147); }

    void paint(QPainter& painter, const platform::CellContext& cell, const ImportItem& item) const override;
    int heightForWidth(int width, const ImportItem& item) const override;
    QString accessibleText(const ImportItem& item) const override;
};

} // namespace shelvara

#pragma once
// The twin of the pick list for rows with a picture (the application icons): each row shows the item's
// image and title and a check mark when chosen. It has no select button, no key commands, and its title is
// the controller's own title, shown at the left of the bar.

#include "app/shell/controls/SelectableListViewController.h"

namespace shelvara {

// Draws a row of the icon list: the image in a 40-point square with rounded corners, the title, the mark.
class SelectableIconCell : public SelectableTableViewCell {
public:
    void paint(QPainter& painter, const platform::CellContext& cell,
               const SelectableItem& item) const override;
    int heightForWidth(int width, const SelectableItem& item) const override;

protected:
    QRect titleRect(const QRect& row, const SelectableItem& item) const override;
};

class SelectableIconListViewController : public SelectableListViewController {
    Q_OBJECT
public:
    SelectableIconListViewController();
    QString reuseIdentifier() const { return QStringLiteral("AppIconTableViewCell"); }

    void setTitle(const QString& title) override;
    void setSelectButtonHidden(bool hidden) override;
    void setLeftBarButtonItems(const std::vector<std::shared_ptr<platform::BarButtonItem>>& items) override;
    std::vector<platform::KeyCommand> keyCommands() const override { return {}; }

protected:
    void viewDidLoad() override;
    platform::CellRenderer<SelectableItem>* cellRenderer() override { return &m_iconCell; }

private:
    SelectableIconCell m_iconCell;
};

} // namespace shelvara

#pragma once
// What the settings presenter tells its screen: the rows of the three sections, whether the close button
// shows, an exported file to hand to the user, and an action sheet over one of the rows.

#include "app/shell/controls/IconCellItem.h"
#include "app/shell/flow/MainViewProtocol.h"

#include <QList>
#include <QUrl>

namespace shelvara {

class SettingsViewProtocol : public MainViewProtocol {
public:
    // Rows repeated within a section are shown once, where they first occur.
    virtual void reload(const QList<IconCellItem>& data, const QList<IconCellItem>& other,
                        const QList<IconCellItem>& info) = 0;
    virtual void setDismissButton(bool visible) = 0;
    // Offers the file to the user to keep (where an export is not saved through the settings flow).
    virtual void share(const QUrl& url, const IconCellItem& from) = 0;
    // An action sheet over the row; nothing is shown when the row is not in the list.
    virtual void presentActionSheet(const std::optional<QString>& title,
                                    const std::vector<platform::AlertAction>& actions,
                                    const IconCellItem& from) = 0;
};

} // namespace shelvara

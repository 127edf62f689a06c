#pragma once
// The flow of an area whose real flow the program did not install: one placeholder screen in its
// navigation controller, with the area's tab item. Presented with a close button, it ends itself when
// closed.

#include "app/shell/flow/Coordinator.h"

#include <QString>

namespace shelvara {

class PlaceholderScreen;

class PlaceholderCoordinator : public BaseCoordinator {
public:
    // symbolName and selectedSymbolName: symbols of the kit's icon set for the tab item.
    PlaceholderCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                           QString title, QString symbolName, QString selectedSymbolName, bool showDismiss);

    void start() override;

    const QString& title() const { return m_title; }
    std::shared_ptr<PlaceholderScreen> screen() const { return m_screen; }

private:
    QString m_title;
    QString m_symbolName;
    QString m_selectedSymbolName;
    bool m_showDismiss;
    std::shared_ptr<PlaceholderScreen> m_screen;
};

} // namespace shelvara

/*
 * Shows a symbol and a name in a single placeholder view and manages the close button in the bar.
 * The constructor sets the title and keeps the symbol name because loadView() reads both when it
 * builds the view.
 */
#include "app/shell/flow/PlaceholderScreen.h"

#include "app/shell/controls/PlaceholderView.h"
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"

#include <QVBoxLayout>

namespace shelvara {

PlaceholderScreen::PlaceholderScreen(QString title, QString symbolName)
    : m_symbolName(std::move(symbolName)) {
    setTitle(title);
    navigationItem().setTitle(title);
}

QWidget* PlaceholderScreen::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_placeholder = new PlaceholderView(view);
    QColor grey = Colors::darkGray();
    grey.setAlphaF(0.45f);
    m_placeholder->setImage(Icons::image(m_symbolName, QSize(96, 96), grey));
    m_placeholder->setMessage(title());
    layout->addWidget(m_placeholder);
    return view;
}

void PlaceholderScreen::setCloseAction(std::function<void()> action) {
    // An empty action clears the whole right side of the bar, so a further button placed there
    // would go as well.
    if (!action) {
        navigationItem().setRightBarButtonItems({});
        return;
    }
    navigationItem().setRightBarButtonItems({platform::BarButtonItem::withSystemItem(
        platform::BarButtonItem::SystemItem::close, std::move(action))});
}

void PlaceholderScreen::tearDown() {
    // Takes the close action off the bar, so that it cannot be chosen once the screen is torn
    // down.
    navigationItem().setRightBarButtonItems({});
}

} // namespace shelvara

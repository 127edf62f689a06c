#pragma once
// A stacked widget for container controllers: it hands the child screens' views back when it goes, since
// their controllers own them.

#include <QStackedWidget>

namespace platform {

class ContainerPages : public QStackedWidget {
    Q_OBJECT
public:
    using QStackedWidget::QStackedWidget;
    ~ContainerPages() override;

    // Adds the page when it is not there yet and shows it.
    void show(QWidget* page);
    // Takes the page out, unparented and hidden.
    void release(QWidget* page);
};

} // namespace platform

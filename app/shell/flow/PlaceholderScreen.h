#pragma once
// The screen of an area whose flow the program did not install: the area's symbol and name, nothing
// else. Optionally it offers a close button that ends its flow.

#include "app/shell/flow/MainViewProtocol.h"
#include "platform/ui/ViewController.h"

#include <functional>

namespace shelvara {

class PlaceholderView;

class PlaceholderScreen : public platform::ViewController, public MainViewProtocol {
    Q_OBJECT
public:
    // symbolName: a symbol of the kit's icon set.
    PlaceholderScreen(QString title, QString symbolName);

    // Shows a close button that runs the action; an empty action removes it.
    void setCloseAction(std::function<void()> action);
    void tearDown() override;

    PlaceholderView* placeholderView() const { return m_placeholder; }

protected:
    QWidget* loadView() override;

private:
    QString m_symbolName;
    PlaceholderView* m_placeholder = nullptr;
};

} // namespace shelvara

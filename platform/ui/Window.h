#pragma once
// The application's main window: shows a root controller and tells it when the window appears and
// disappears. Sheets presented from the controllers stack over it.

#include "platform/ui/ViewController.h"

#include <QColor>
#include <QMainWindow>
#include <functional>

namespace platform {

class Window : public QMainWindow {
    Q_OBJECT
public:
    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

    void setRootViewController(std::shared_ptr<ViewController> controller);
    std::shared_ptr<ViewController> rootViewController() const { return m_root; }
    void makeKeyAndVisible();
    // The accent colour of the window's controls.
    void setTintColor(const QColor& color);
    QColor tintColor() const { return m_tint; }
    // Decides what the window's close button does: the window closes only when the handler answers true
    // (a program that ends in order of its own, say). Without one it closes.
    void setCloseRequestHandler(std::function<bool()> handler) { m_closeRequest = std::move(handler); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void releaseRootView();

    std::shared_ptr<ViewController> m_root;
    QColor m_tint;
    std::function<bool()> m_closeRequest;
};

} // namespace platform

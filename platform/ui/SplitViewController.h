#pragma once
// Two columns side by side, the primary (a sidebar) and the secondary (the content), split by a movable
// divider.

#include "platform/ui/ViewController.h"

class QSplitter;

namespace platform {

class ContainerPages;

class SplitViewController : public ViewController {
    Q_OBJECT
public:
    enum class Column { primary, secondary };

    SplitViewController() = default;
    ~SplitViewController() override;

    void setViewController(std::shared_ptr<ViewController> controller, Column column);
    std::shared_ptr<ViewController> viewController(Column column) const;
    // The shown controllers, primary first; setting an empty list empties both columns.
    std::vector<std::shared_ptr<ViewController>> viewControllers() const;
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    void setPrimaryColumnWidth(int width);
    QSplitter* splitter();

    std::vector<std::shared_ptr<ViewController>> visibleChildren() const override {
        return viewControllers();
    }

protected:
    QWidget* loadView() override;
    void installChildViews() override;

private:
    void place(Column column);

    std::shared_ptr<ViewController> m_primary;
    std::shared_ptr<ViewController> m_secondary;
    int m_primaryWidth = 260;
    QSplitter* m_splitter = nullptr;
    ContainerPages* m_primaryPages = nullptr;
    ContainerPages* m_secondaryPages = nullptr;
};

} // namespace platform

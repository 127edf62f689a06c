#pragma once
// The filter screen of a book list: a list of five rows (tags, categories, authors, series, reading
// status) with the number of values chosen, the count line under it, a leading Save or Close button, a
// trailing reset button while the edited filter differs from the one in force, and Ctrl+W to close. It
// shows what its presenter hands it and forwards every action. The screen owns its presenter.

#include "app/search/FilterPresenterProtocol.h"
#include "app/search/FilterSection.h"
#include "app/search/FilterViewProtocol.h"
#include "app/shell/controls/IconTableViewCell.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/DiffableDataSource.h"
#include "platform/ui/ViewController.h"

#include <memory>

class QLabel;

namespace shelvara {

class FilterViewController : public platform::ViewController,
                             public FilterViewProtocol,
                             public IconTableViewCellDelegate {
    Q_OBJECT
public:
    using DataSource = platform::DiffableDataSource<FilterSection, IconCellItem>;

    FilterViewController();
    ~FilterViewController() override;

    std::shared_ptr<FilterPresenterProtocol> presenter;

    platform::CollectionView* tableView() const { return m_tableView; }
    QLabel* infoLabel() const { return m_infoLabel; }
    DataSource* dataSource() const { return m_dataSource.get(); }
    std::shared_ptr<platform::BarButtonItem> resetBarButtonItem() const { return m_resetBarButtonItem; }
    std::shared_ptr<platform::BarButtonItem> dismissBarButtonItem() const { return m_dismissBarButtonItem; }

    // FilterViewProtocol
    void show(const QList<IconCellItem>& bookFields, const QList<IconCellItem>& personalFields) override;
    void setSaveEnabled(bool enabled) override;
    void setResetVisible(bool visible) override;
    void setInfo(const QString& text) override;
    void tearDown() override;

    // IconTableViewCellDelegate: no filter row has a switch.
    void switchDidChange(IconTableViewCell&, const IconCellItem&, bool) override {}

    // What the controls do.
    void didTapRow(const platform::IndexPath& path);
    void saveDidTap();
    void resetDidTap();
    void dismissDidTap();
    std::vector<platform::KeyCommand> keyCommands() const override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void setUpTable();
    void setUpNavigation();

    platform::CollectionView* m_tableView = nullptr;
    QLabel* m_infoLabel = nullptr;
    std::unique_ptr<DataSource> m_dataSource;
    std::shared_ptr<IconTableViewCell> m_cell = std::make_shared<IconTableViewCell>();
    std::shared_ptr<platform::BarButtonItem> m_resetBarButtonItem;
    std::shared_ptr<platform::BarButtonItem> m_dismissBarButtonItem;
};

} // namespace shelvara

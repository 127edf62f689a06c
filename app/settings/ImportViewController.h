#pragma once
// The import screen: the file row, the rows of the book fields with the column chosen for each, and the
// Import button in the bar. Every tap goes to the presenter, which decides what the rows show.

#include "app/settings/ImportPresenterProtocol.h"
#include "app/settings/ImportSection.h"
#include "app/settings/ImportViewProtocol.h"
#include "app/settings/RightDetailPlaceholderTableViewCell.h"
#include "platform/ui/DiffableDataSource.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace shelvara {

class ImportViewController : public platform::ViewController, public ImportViewProtocol {
    Q_OBJECT
public:
    using DataSource = platform::DiffableDataSource<ImportSection, ImportItem>;

    ImportViewController() = default;
    ~ImportViewController() override;

    std::shared_ptr<ImportPresenterProtocol> presenter;
    QString reuseIdentifier() const { return QStringLiteral("RightDetailPlaceholderTableViewCell"); }

    platform::CollectionView* tableView() const { return m_table; }
    DataSource* dataSource() const { return m_dataSource.get(); }
    std::shared_ptr<platform::BarButtonItem> importBarButtonItem() const { return m_importItem; }

    void didTapRow(const platform::IndexPath& path);
    void importDidTap();

    // ImportViewProtocol
    void tearDown() override;
    void show(const ImportItem& selectItem, const QList<ImportItem>& items) override;
    void setImportEnabled(bool enabled) override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    platform::CollectionView* m_table = nullptr;
    std::unique_ptr<DataSource> m_dataSource;
    RightDetailPlaceholderTableViewCell m_cell;
    std::shared_ptr<platform::BarButtonItem> m_importItem;
};

} // namespace shelvara

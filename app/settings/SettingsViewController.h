#pragma once
// The settings list: icon rows in three untitled sections, a footer with the application's version and a
// rights notice, a close button while the settings are presented, and Ctrl+W to close them. Rows that
// open a screen beside the list stay highlighted while it shows; the others act at once. Everything a row
// does is its presenter's business.

#include "app/settings/SettingSection.h"
#include "app/settings/SettingsIconCell.h"
#include "app/settings/SettingsPresenterProtocol.h"
#include "app/settings/SettingsViewProtocol.h"
#include "platform/ui/DiffableDataSource.h"
#include "platform/ui/ViewController.h"

#include <QDate>
#include <memory>
#include <optional>

class QLabel;

namespace shelvara {

class SettingsViewController : public platform::ViewController,
                               public SettingsViewProtocol,
                               public IconTableViewCellDelegate {
    Q_OBJECT
public:
    using DataSource = platform::DiffableDataSource<SettingSection, IconCellItem>;

    SettingsViewController();
    ~SettingsViewController() override;

    std::shared_ptr<SettingsPresenterProtocol> presenter;
    QString reuseIdentifier() const { return QStringLiteral("IconTableViewCell"); }

    platform::CollectionView* tableView() const { return m_table; }
    QLabel* footerLabel() const { return m_footer; }
    DataSource* dataSource() const { return m_dataSource.get(); }
    std::shared_ptr<platform::BarButtonItem> dismissBarButtonItem() const { return m_dismissItem.lock(); }
    // The row shown as chosen, if any.
    std::optional<IconCellItem> selectedItem() const { return m_selected; }
    void clearSelection();

    // The footer's two lines: "<name>. <version> (<build>)" and the rights notice ending in the year.
    static QString footerText(const QString& name, const QString& version, const QString& build, int year);

    // What a tap on a row does.
    void didTapRow(const platform::IndexPath& path);
    void dismissDidTap();
    std::vector<platform::KeyCommand> keyCommands() const override;

    // SettingsViewProtocol
    void tearDown() override;
    void reload(const QList<IconCellItem>& data, const QList<IconCellItem>& other,
                const QList<IconCellItem>& info) override;
    void setDismissButton(bool visible) override;
    void share(const QUrl& url, const IconCellItem& from) override;
    void presentActionSheet(const std::optional<QString>& title,
                            const std::vector<platform::AlertAction>& actions,
                            const IconCellItem& from) override;

    // IconTableViewCellDelegate
    void switchDidChange(IconTableViewCell& cell, const IconCellItem& item, bool isOn) override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    platform::CollectionView* m_table = nullptr;
    QLabel* m_footer = nullptr;
    std::unique_ptr<DataSource> m_dataSource;
    std::shared_ptr<SettingsIconCell> m_cell;
    std::weak_ptr<platform::BarButtonItem> m_dismissItem;
    std::optional<IconCellItem> m_selected;
};

} // namespace shelvara

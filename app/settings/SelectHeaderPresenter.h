#pragma once
// The column picker of the import: the file's column names (a name the file repeats is offered once)
// under a first row that chooses no column, so that a field matched automatically can be cleared. A tap
// on another choice reports it and goes back; leaving the picker reports the choice it ends with.

#include "app/shell/controls/SelectableListPresenterProtocol.h"
#include "kit/transfer/ImportHeaderItem.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace shelvara {

class Importing;
class SelectHeaderPresenterDelegate;

class SelectHeaderPresenter : public SelectableListPresenterProtocol {
public:
    // The associated item of the row that chooses no column.
    struct NoColumn {};

    SelectHeaderPresenter(ImportHeaderItem importHeaderItem, const QStringList& allHeaders,
                          std::optional<QString> selectedHeader,
                          std::shared_ptr<Importing> importingCoordinator);

    void setDelegate(std::weak_ptr<SelectHeaderPresenterDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    std::optional<std::vector<KeyAction>> keyActions() const override { return std::nullopt; }
    void attach(const std::shared_ptr<SelectableListViewProtocol>& view) override;
    void detachView() override;
    void viewWillDisappear() override;
    void search(const QString& text) override;
    void cancelSearch() override;
    void didSelect(const SelectableItem& item) override;
    void done() override;
    void dismiss() override {}
    bool isSelected(const SelectableItem& item) const override;

    const std::optional<QString>& selectedHeader() const { return m_selectedHeader; }
    const QStringList& allHeaders() const { return m_allHeaders; }
    const QStringList& filteredHeaders() const { return m_filteredHeaders; }

private:
    void reload();
    void report();

    std::weak_ptr<SelectableListViewProtocol> m_view;
    std::shared_ptr<Importing> m_importingCoordinator;
    ImportHeaderItem m_importHeaderItem;
    std::optional<QString> m_selectedHeader;
    QStringList m_allHeaders;
    QStringList m_filteredHeaders;
    bool m_searching = false;
    std::weak_ptr<SelectHeaderPresenterDelegate> m_delegate;
};

} // namespace shelvara

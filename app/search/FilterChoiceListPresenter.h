#pragma once
// What the five choice lists of the filter flow (tags, categories, authors, series, read status) share on
// the shared pick list: the values on offer in display order, the search over their keys, the rows, and
// handing the choice to the filter screen whenever the list leaves the screen. Each list adds its values,
// its rows and what a tap does.

#include "app/search/Filtering.h"
#include "app/shell/controls/SelectableListPresenterProtocol.h"
#include "app/shell/controls/SelectableListViewProtocol.h"

#include <QList>
#include <memory>
#include <optional>

namespace shelvara {

class FilterChoiceListPresenter : public SelectableListPresenterProtocol {
public:
    // The last search text, lower-cased (empty after a cancel, absent before any search).
    const std::optional<QString>& currentSearch() const { return m_search; }

    // SelectableListPresenterProtocol
    std::optional<std::vector<KeyAction>> keyActions() const override;
    void attach(const std::shared_ptr<SelectableListViewProtocol>& view) override;
    void detachView() override { m_view.reset(); }
    // The choice goes to the filter screen whenever the list leaves the screen.
    void viewWillDisappear() override { handOver(); }
    void search(const QString& text) override;
    void cancelSearch() override;
    void done() override;
    void dismiss() override {}

protected:
    struct Settings {
        const char* titleKey;
        // Absent: the list leaves the screen's setting as it is.
        std::optional<bool> searchEnabled;
        bool multipleSelection;
        bool searchCommand;
    };
    FilterChoiceListPresenter(std::weak_ptr<Filtering> filteringCoordinator, Settings settings);

    virtual qsizetype offeredCount() const = 0;
    virtual QString searchKey(qsizetype index) const = 0;
    virtual SelectableItem row(qsizetype index) const = 0;
    virtual void handOver() = 0;

    // Positions (in the values on offer) of the values shown, in order.
    const QList<qsizetype>& shown() const { return m_shown; }
    void reloadItems();

private:
    void showAll();

    std::weak_ptr<SelectableListViewProtocol> m_view;
    std::shared_ptr<Filtering> m_filteringCoordinator;
    Settings m_settings;
    std::optional<QString> m_search;
    QList<qsizetype> m_shown;
};

} // namespace shelvara

#pragma once
// Drives the editable list screen for series: every stored series in natural order of name, searchable,
// editable in place and, in the picker, one chosen series handed back on Save. Series are read once when
// the view attaches; new series and names wait in memory until editing mode ends, when the whole list is
// written under its identifiers; a deletion reaches the store at once. A failed write gives the error
// feedback and shows the series as stored, the names that were not stored kept in their rows to be saved
// again; a failed read ends the list through its SeriesAdding role. Main thread only; repository answers
// move to the main queue first.

#include "app/shell/flow/SavingState.h"
#include "app/taxonomy/InsertListPresenterProtocol.h"
#include "app/taxonomy/InsertListViewProtocol.h"
#include "app/taxonomy/SeriesAdding.h"
#include "app/taxonomy/SeriesListPresenterDelegate.h"
#include "kit/persistence/LocalSeriesRepository.h"
#include "kit/services/FeedbackService.h"

#include <QHash>
#include <QList>
#include <memory>
#include <optional>

namespace shelvara {

// An identifier handed in by the screen that is not among the series.
enum class SeriesListPresenterError { itemNotFound, itemsNotFound };

class SeriesListPresenter : public InsertListPresenterProtocol,
                            public std::enable_shared_from_this<SeriesListPresenter> {
public:
    SeriesListPresenter(std::optional<Series> selectedSeries, bool selectable,
                        std::shared_ptr<LocalSeriesRepository> localSeriesRepository,
                        std::shared_ptr<FeedbackService> feedbackService,
                        std::shared_ptr<SeriesAdding> seriesAddingCoordinator);

    void setDelegate(std::weak_ptr<SeriesListPresenterDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    std::shared_ptr<SeriesListPresenterDelegate> delegate() const { return m_delegate.lock(); }

    // State, for the screen's collaborators and for tests.
    bool selectable() const { return m_selectable; }
    const std::optional<QString>& currentSearch() const { return m_search; }
    const QList<Series>& allSeriesList() const { return m_allSeriesList; }
    const QList<Series>& filteredSeriesList() const { return m_filteredSeriesList; }
    const std::optional<Series>& selectedSeries() const { return m_selectedSeries; }

    // InsertListPresenterProtocol
    void attach(const std::shared_ptr<InsertListViewProtocol>& view) override;
    void detachView() override;
    void search(const QString& text) override;
    void cancelSearch() override;
    void done() override;
    void didSelect(const InsertItem& item) override;
    void add(const InsertItem& item) override;
    void update(const InsertItem& item) override;
    void remove(const InsertItem& item) override;
    void editingDidChange(bool isEditing) override;
    bool isSelected(const InsertItem& item) const override;

    // Shows the series of the search on the screen.
    virtual void reloadView();

private:
    std::optional<Series> find(const QString& id) const;
    void fail(const platform::Error& error);
    // A write failed (its saving not yet ended): the list shows the series as stored, and the names edited
    // and not stored stay in their rows, unsaved, to be saved again; one notice.
    // `deleted`: the name of an entry whose delete failed (it is listed again), for the notice.
    void showStored(const platform::Error& error, const QString& deleted = {});

    std::weak_ptr<InsertListViewProtocol> m_view;
    SavingState m_saving;
    std::shared_ptr<LocalSeriesRepository> m_localSeriesRepository;
    std::shared_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<SeriesAdding> m_seriesAddingCoordinator;
    std::weak_ptr<SeriesListPresenterDelegate> m_delegate;
    bool m_selectable;
    std::optional<QString> m_search;
    QList<Series> m_allSeriesList;
    QList<Series> m_filteredSeriesList;
    std::optional<Series> m_selectedSeries;
    // The names the store has, by identifier: a chosen series whose name was erased goes back to it.
    QHash<QString, QString> m_storedNames;
};

} // namespace shelvara

#pragma once
// The series picker: shows the editable list of series (selectable, one series at most) in its navigation
// controller, hands the series confirmed with Save (or none) to its delegate, and tells its parent when it
// is over (Save, the sheet closed by the user, the list giving up after a store failure, the list leaving
// the navigation stack). A flow opens it over itself with
//     SeriesAddingCoordinator::startPicker(*this, repositoryFactory, book.series, presenter);

#include "app/shell/flow/SeriesAddingCoordinatorDelegate.h"
#include "app/taxonomy/ListPickerCoordinator.h"
#include "app/taxonomy/SeriesAdding.h"
#include "app/taxonomy/SeriesListPresenterDelegate.h"

#include <memory>
#include <optional>

namespace shelvara {

class SeriesAddingCoordinator : public ListPickerCoordinator,
                                public SeriesAdding,
                                public SeriesListPresenterDelegate {
public:
    SeriesAddingCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                            std::shared_ptr<RepositoryFactory> repositoryFactory,
                            std::optional<Series> selectedSeries, bool selectable);

    void setDelegate(std::weak_ptr<SeriesAddingCoordinatorDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    std::shared_ptr<SeriesAddingCoordinatorDelegate> delegate() const { return m_delegate.lock(); }
    const std::optional<Series>& selectedSeries() const { return m_selectedSeries; }

    // Opens the picker (selectable) over the parent flow in a new navigation controller: the parent keeps
    // it among its children and closes its sheet when it reports that it is over. The delegate is held
    // weakly.
    static std::shared_ptr<SeriesAddingCoordinator>
    startPicker(Coordinator& parent, std::shared_ptr<RepositoryFactory> repositoryFactory,
                std::optional<Series> selectedSeries,
                std::weak_ptr<SeriesAddingCoordinatorDelegate> delegate);

    void start() override;
    // SeriesAdding: reports the flow finished; the delegate hears nothing.
    void finish() override;
    // SeriesListPresenterDelegate: the delegate gets the series (or none), then the parent hears that the
    // flow is over.
    void seriesListDidFinish(const std::optional<Series>& selectedSeries) override;

protected:
    bool isList(const platform::ViewController& screen) const override;

private:
    std::optional<Series> m_selectedSeries;
    std::weak_ptr<SeriesAddingCoordinatorDelegate> m_delegate;
};

} // namespace shelvara

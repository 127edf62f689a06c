/*
 * Keeps the series in memory between the list screen and the repository. m_allSeriesList is the
 * full list, m_filteredSeriesList the rows on screen, and m_storedNames the names last known to be
 * in the store, which tells new or renamed series from stored ones. Edits change the lists at
 * once; ending editing writes them, while a deletion is sent immediately. Repository answers
 * return through onMain, and a failed write goes to showStored, which reads the store again and
 * merges the unsaved names. The presenter must be owned by a shared_ptr, because the callbacks
 * rely on weak_from_this.
 */
#include "app/taxonomy/SeriesListPresenter.h"

#include "app/shell/flow/NotSaved.h"
#include "app/shell/flow/OnMain.h"
#include "kit/model/NaturalOrder.h"
#include "kit/model/TextHelpers.h"
#include "platform/core/Localized.h"

namespace shelvara {

namespace {

// An identifier that is not in the list changes nothing, which is normal for the filtered list
// when a search hides the series.
void renameFirst(QList<Series>& list, const QString& id, const QString& name) {
    for (Series& series : list)
        if (series.id() == id) {
            series.setName(name);
            return;
        }
}

} // namespace

SeriesListPresenter::SeriesListPresenter(std::optional<Series> selectedSeries, bool selectable,
                                         std::shared_ptr<LocalSeriesRepository> localSeriesRepository,
                                         std::shared_ptr<FeedbackService> feedbackService,
                                         std::shared_ptr<SeriesAdding> seriesAddingCoordinator)
    : m_localSeriesRepository(std::move(localSeriesRepository)),
      m_feedbackService(std::move(feedbackService)),
      m_seriesAddingCoordinator(std::move(seriesAddingCoordinator)), m_selectable(selectable),
      m_selectedSeries(std::move(selectedSeries)) {}

void SeriesListPresenter::attach(const std::shared_ptr<InsertListViewProtocol>& view) {
    m_view = view;
    if (view) {
        view->setLeftTitle(platform::Localized::string(QStringLiteral("Series")));
        view->updateSaveButton(m_selectable);
        view->setMultipleSelection(false);
    }
    // The read starts even when the view is null; reloadView then does nothing, but the lists are
    // still filled.
    m_localSeriesRepository->fetch(std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt,
                                   [weak = weak_from_this()](platform::Result<QList<Series>> result) {
                                       onMain(weak, [result = std::move(result)](SeriesListPresenter& self) {
                                           if (!result) {
                                               self.fail(result.error());
                                               return;
                                           }
                                           QList<Series> list = *result;
                                           // Sorted before it is copied, so both lists share one
                                           // order. Later searches keep it, because they filter
                                           // the full list from front to back.
                                           NaturalOrder::sort(
                                               list, [](const Series& series) { return series.name(); });
                                           self.m_allSeriesList = list;
                                           self.m_filteredSeriesList = list;
                                           for (const Series& series : list)
                                               self.m_storedNames.insert(series.id(), series.name());
                                           self.reloadView();
                                       });
                                   });
}

void SeriesListPresenter::detachView() {
    m_view.reset();
}

void SeriesListPresenter::search(const QString& text) {
    const QString lowered = TextHelpers::lowercased(text);
    // Remembered so that editingDidChange can run the same search again after dropping unnamed
    // rows.
    m_search = lowered;
    if (lowered.isEmpty()) {
        m_filteredSeriesList = m_allSeriesList;
    } else {
        // An unnamed series (one just added) stays in view during any search.
        m_filteredSeriesList.clear();
        // Both sides are lowercased and the text may sit anywhere in the name: "UN" becomes "un"
        // and finds "Dune".
        for (const Series& series : m_allSeriesList)
            if (series.name().isEmpty() || TextHelpers::lowercased(series.name()).contains(lowered))
                m_filteredSeriesList.append(series);
    }
    reloadView();
}

// Leaves the search as an empty text rather than unset; editingDidChange treats both as no search.
void SeriesListPresenter::cancelSearch() {
    m_filteredSeriesList = m_allSeriesList;
    reloadView();
    m_search = QString();
}

// Hands over the choice as it stands in memory and writes nothing. Without a delegate the call has
// no effect.
void SeriesListPresenter::done() {
    if (auto delegate = m_delegate.lock())
        delegate->seriesListDidFinish(m_selectedSeries);
}

std::optional<Series> SeriesListPresenter::find(const QString& id) const {
    for (const Series& series : m_allSeriesList)
        if (series.id() == id)
            return series;
    return std::nullopt;
}

void SeriesListPresenter::didSelect(const InsertItem& item) {
    const auto series = find(item.id());
    if (!series) {
        m_feedbackService->feedback(platform::fail(SeriesListPresenterError::itemNotFound));
        return;
    }
    // One series at most: choosing the chosen one again clears the choice.
    if (m_selectedSeries == *series)
        m_selectedSeries.reset();
    else
        m_selectedSeries = *series;
    m_feedbackService->feedbackOnTap();
}

bool SeriesListPresenter::isSelected(const InsertItem& item) const {
    return m_selectedSeries && m_selectedSeries->id() == item.id();
}

// The new series goes on top of both lists, whatever the search. It keeps the item's identifier,
// by which later update, remove and didSelect calls find it.
void SeriesListPresenter::add(const InsertItem& item) {
    // An unnamed new series is already waiting on top (a stored series without a name does not count).
    if (!m_filteredSeriesList.isEmpty() && m_filteredSeriesList.first().name().isEmpty() &&
        !m_storedNames.contains(m_filteredSeriesList.first().id()))
        return;
    const Series series(item.id(), item.name());
    m_allSeriesList.prepend(series);
    m_filteredSeriesList.prepend(series);
    reloadView();
}

// Runs while the user types, so it neither filters, sorts nor reloads: a row stays in place even
// when its new name no longer matches the search. The chosen series is a separate copy and is
// renamed too, otherwise done would hand back the old name.
void SeriesListPresenter::update(const InsertItem& item) {
    renameFirst(m_allSeriesList, item.id(), item.name());
    renameFirst(m_filteredSeriesList, item.id(), item.name());
    if (m_selectedSeries && m_selectedSeries->id() == item.id())
        m_selectedSeries->setName(item.name());
}

void SeriesListPresenter::remove(const InsertItem& item) {
    const auto series = find(item.id());
    if (!series) {
        m_feedbackService->feedback(platform::fail(SeriesListPresenterError::itemNotFound));
        return;
    }
    // Compares identifiers, so the entry leaves both lists whatever its current name.
    const auto sameId = [&series](const Series& element) { return element.id() == series->id(); };
    m_allSeriesList.removeIf(sameId);
    m_filteredSeriesList.removeIf(sameId);
    if (m_selectedSeries == *series)
        m_selectedSeries.reset();
    m_storedNames.remove(series->id());
    reloadView();
    // The row is already gone when the store is asked. Success ends the saving state in the
    // callback below; failure leaves that to showStored, so this begin is matched once on either
    // path.
    m_saving.begin(m_view.lock());
    // The name travels with the request because the entry has left the lists by the time a failure
    // notice needs it.
    m_localSeriesRepository->remove(
        *series, [weak = weak_from_this(), name = series->name()](platform::Result<bool> result) {
            onMain(weak, [result = std::move(result), name](SeriesListPresenter& self) {
                if (!result) {
                    self.showStored(result.error(), name);
                    return;
                }
                self.m_saving.end(self.m_view.lock());
                self.m_feedbackService->feedback(result);
            });
        });
}

// Starting to edit needs no work; leaving editing mode cleans up the list and writes it whole.
void SeriesListPresenter::editingDidChange(bool isEditing) {
    if (isEditing)
        return;
    m_allSeriesList.removeIf([](const Series& series) { return series.name().isEmpty(); });
    // A chosen series whose name was erased is not stored under the empty name: the choice keeps the
    // stored name, or is cleared when the series was never stored.
    if (m_selectedSeries && m_selectedSeries->name().isEmpty()) {
        // For example, if the chosen series is stored as "Dune" and its name was erased, the
        // choice becomes "Dune" again. If it was added in this session and never written, there is
        // no stored name and the choice is cleared.
        const auto stored = m_storedNames.constFind(m_selectedSeries->id());
        if (stored != m_storedNames.constEnd())
            m_selectedSeries->setName(*stored);
        else
            m_selectedSeries.reset();
    }
    // Must follow the removal above, since it rebuilds the filtered list from the full one and
    // reloads the view.
    search(m_search.value_or(QString()));
    // A copy of exactly what is sent. On success the stored names are taken from it, not from the
    // live list, which may have been edited since.
    const QList<Series> written = m_allSeriesList;
    m_saving.begin(m_view.lock());
    m_localSeriesRepository->insert(
        written, [weak = weak_from_this(), written](platform::Result<bool> result) {
            onMain(weak, [result = std::move(result), written](SeriesListPresenter& self) {
                if (!result) {
                    self.showStored(result.error());
                    return;
                }
                self.m_saving.end(self.m_view.lock());
                // Updated only after the write succeeded, so a name that failed to save is not
                // taken for a stored one.
                for (const Series& series : written)
                    self.m_storedNames.insert(series.id(), series.name());
            });
        });
}

void SeriesListPresenter::showStored(const platform::Error& error, const QString& deleted) {
    // The series as edited: what differs from the store is kept, unsaved.
    const QList<Series> edited = m_allSeriesList;
    m_localSeriesRepository->fetch(
        std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt,
        [weak = weak_from_this(), error, edited, deleted](platform::Result<QList<Series>> result) {
            onMain(weak, [error, edited, deleted, result = std::move(result)](SeriesListPresenter& self) {
                // Ends the saving state begun by the failed write, before the result is checked,
                // so a failed read ends it too.
                self.m_saving.end(self.m_view.lock());
                if (!result) {
                    // Reports the error of the write that led here, not that of this second read.
                    self.fail(error);
                    return;
                }
                QList<Series> list = *result;
                NaturalOrder::sort(list, [](const Series& series) { return series.name(); });
                self.m_storedNames.clear();
                for (const Series& series : list)
                    self.m_storedNames.insert(series.id(), series.name());
                QList<InsertItem> unsaved;
                // Say the store has 1 "Dune", and the edited list has 1 "Dune II", 2 "Emma" and 3
                // with no name. Series 1 keeps its stored name in the list, series 2 gets an
                // unnamed row on top, and series 3 is dropped. The unsaved items are then 1 "Dune
                // II" and 2 "Emma". A series whose deletion failed is absent from the edited list
                // and simply reappears from the store.
                for (const Series& series : edited) {
                    const auto stored = self.m_storedNames.constFind(series.id());
                    if (stored == self.m_storedNames.constEnd()) {
                        // A new series gets its row back, unnamed as when it was added.
                        if (series.name().isEmpty())
                            continue;
                        list.prepend(Series(series.id(), QString()));
                        unsaved.append(InsertItem(series.id(), series.name()));
                    } else if (*stored != series.name()) {
                        unsaved.append(InsertItem(series.id(), series.name()));
                    }
                }
                self.m_allSeriesList = list;
                self.m_filteredSeriesList = list;
                // The search is dropped so that every row with an unsaved name is in view.
                self.m_search.reset();
                self.reloadView();
                QStringList names;
                for (const InsertItem& item : unsaved)
                    names << item.name();
                self.m_feedbackService->feedback(platform::fail(listNotSavedError(error, deleted, names)));
                // Comes after the reload, so the rows these names belong to have already been
                // passed to the view.
                if (auto view = self.m_view.lock())
                    view->keepUnsavedEdits(unsaved);
            });
        });
}

// Without a view the lists stay current and nothing is drawn.
void SeriesListPresenter::reloadView() {
    auto view = m_view.lock();
    if (!view)
        return;
    QList<InsertItem> items;
    items.reserve(m_filteredSeriesList.size());
    for (const Series& series : m_filteredSeriesList)
        items.append(InsertItem(series.id(), series.name()));
    view->reload(items, true);
}

// Ends the whole list, so callers return right after it. The role is called unchecked and must not
// be null.
void SeriesListPresenter::fail(const platform::Error& error) {
    m_feedbackService->feedback(platform::fail(error));
    m_seriesAddingCoordinator->finish();
}

} // namespace shelvara

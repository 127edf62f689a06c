/*
 * Keeps the list of column names, the filtered part of it and the current choice, and turns them
 * into one section of rows. Attaching, searching and cancelling a search change that state and
 * then rebuild the whole section. The choice travels to the delegate as an optional name, where no
 * value means no column. The coordinator is asked to go back only after the delegate has been
 * told.
 */
#include "app/settings/SelectHeaderPresenter.h"

#include "app/settings/Importing.h"
#include "app/settings/SelectHeaderPresenterDelegate.h"
#include "app/shell/controls/SelectableListViewProtocol.h"
#include "platform/core/Localized.h"

namespace shelvara {

// Names are compared exactly: "Title", "Author", "Title" becomes "Title", "Author", while "title"
// would stay a row of its own. The selected name is not checked against the list; one the file
// lacks leaves every row unmarked.
SelectHeaderPresenter::SelectHeaderPresenter(ImportHeaderItem importHeaderItem, const QStringList& allHeaders,
                                             std::optional<QString> selectedHeader,
                                             std::shared_ptr<Importing> importingCoordinator)
    : m_importingCoordinator(std::move(importingCoordinator)), m_importHeaderItem(importHeaderItem),
      m_selectedHeader(std::move(selectedHeader)) {
    // A list row stands for one column name; a name the file repeats is the same choice.
    for (const QString& header : allHeaders)
        if (!m_allHeaders.contains(header))
            m_allHeaders.append(header);
    m_filteredHeaders = m_allHeaders;
}

void SelectHeaderPresenter::attach(const std::shared_ptr<SelectableListViewProtocol>& view) {
    m_view = view;
    if (view) {
        view->setTitle(platform::Localized::string(rawValue(m_importHeaderItem)));
        view->setSelectButtonHidden(true);
        view->setIsSearchable(false);
        view->setMultipleSelection(false);
    }
    // Attaching drops any earlier search, so the list starts complete and with its "none" row.
    m_filteredHeaders = m_allHeaders;
    m_searching = false;
    reload();
}

void SelectHeaderPresenter::detachView() {
    m_view.reset();
}

void SelectHeaderPresenter::reload() {
    SelectableItemSectionViewModel section;
    section.section = SelectableItemSection::section1;
    // The row for no column is left out during a search, so a search without matches gives an
    // empty section.
    if (!m_searching) {
        SelectableItem none;
        none.title = platform::Localized::string(QStringLiteral("SelectHeaderNone"));
        none.associatedItem = NoColumn{};
        section.items.push_back(std::move(none));
    }
    for (const QString& header : m_filteredHeaders) {
        SelectableItem item;
        // The "none" row has an empty identifier and its own title, so it never equals a column's row.
        item.id = header;
        item.title = header;
        item.associatedItem = header;
        section.items.push_back(std::move(item));
    }
    if (auto view = m_view.lock())
        view->reload({section}, false);
}

void SelectHeaderPresenter::search(const QString& text) {
    // Both sides are lowered, so "au" finds "Author" and "Co-Author". An empty text ends the
    // search and brings the full list back.
    const QString needle = text.toLower();
    m_searching = !needle.isEmpty();
    if (!m_searching) {
        m_filteredHeaders = m_allHeaders;
    } else {
        m_filteredHeaders.clear();
        for (const QString& header : m_allHeaders)
            if (header.toLower().contains(needle))
                m_filteredHeaders.append(header);
    }
    reload();
}

void SelectHeaderPresenter::cancelSearch() {
    m_searching = false;
    m_filteredHeaders = m_allHeaders;
    reload();
}

// Can run more than once for one visit, for instance on a tap and again when the list disappears,
// so the delegate must accept the same choice repeatedly.
void SelectHeaderPresenter::report() {
    if (auto delegate = m_delegate.lock())
        delegate->didSelect(m_selectedHeader, m_importHeaderItem);
}

void SelectHeaderPresenter::didSelect(const SelectableItem& item) {
    // Stays empty for the "none" row. An item that carries neither a name nor NoColumn is ignored.
    std::optional<QString> chosen;
    if (const auto* header = item.associated<QString>())
        chosen = *header;
    else if (!item.associated<NoColumn>())
        return;
    // A tap on the current choice neither reports nor goes back.
    if (chosen == m_selectedHeader)
        return;
    // Stored before reporting, because report() sends the stored value.
    m_selectedHeader = chosen;
    report();
    if (m_importingCoordinator)
        m_importingCoordinator->popHeaderSelection();
}

void SelectHeaderPresenter::done() {
    report();
    if (m_importingCoordinator)
        m_importingCoordinator->popHeaderSelection();
}

void SelectHeaderPresenter::viewWillDisappear() {
    report();
}

bool SelectHeaderPresenter::isSelected(const SelectableItem& item) const {
    if (const auto* header = item.associated<QString>())
        return m_selectedHeader && *header == *m_selectedHeader;
    // The "none" row is marked exactly when no column is chosen.
    return item.associated<NoColumn>() && !m_selectedHeader;
}

} // namespace shelvara

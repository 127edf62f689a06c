#pragma once
// The language picker of the advanced search on the shared pick list: every two-letter language, the
// reader's own first, searchable by name, with a Close button. A tapped language goes to the delegate and
// closes the picker; Close leaves without a choice. No row is ever ticked.

#include "app/search/Searching.h"
#include "app/search/SelectLanguagePresenterDelegate.h"
#include "app/shell/LanguageList.h"
#include "app/shell/SelectableListPresenterProtocol.h"
#include "app/shell/SelectableListViewProtocol.h"

#include <memory>
#include <optional>

namespace shelvara {

class SelectLanguagePresenter : public SelectableListPresenterProtocol,
                                public std::enable_shared_from_this<SelectLanguagePresenter> {
public:
    // The flow is held weakly; the list is made in the current locale.
    explicit SelectLanguagePresenter(std::weak_ptr<Searching> searchCoordinator,
                                     LanguageList languages = LanguageList());

    std::weak_ptr<SelectLanguagePresenterDelegate> delegate;

    const QList<Language>& allLanguageCode() const { return m_languages.all(); }
    const QList<Language>& filteredLanguageCode() const { return m_filtered; }
    const std::optional<QString>& currentSearch() const { return m_search; }
    // The Close button's action (the screen's Close button calls dismiss()).
    void dismissDidTap();

    // SelectableListPresenterProtocol
    std::optional<std::vector<KeyAction>> keyActions() const override { return std::nullopt; }
    void attach(const std::shared_ptr<SelectableListViewProtocol>& view) override;
    void detachView() override { m_view.reset(); }
    void viewWillDisappear() override {}
    void search(const QString& text) override;
    void cancelSearch() override;
    void didSelect(const SelectableItem& item) override;
    void done() override {}
    void dismiss() override { dismissDidTap(); }
    bool isSelected(const SelectableItem&) const override { return false; }

private:
    void reloadItems();

    std::weak_ptr<SelectableListViewProtocol> m_view;
    std::weak_ptr<Searching> m_searchCoordinator;
    std::optional<QString> m_search;
    LanguageList m_languages;
    QList<Language> m_filtered;
};

} // namespace shelvara

#pragma once
// The language pickers on the shared pick list: every two-letter language, the reader's own first,
// searchable by name, with a Close button and no row ever ticked. A tapped language is handed on and the
// picker closes; Close leaves without a choice. What handing on and closing mean is the flow's: the
// advanced search and the book form each derive their picker from this one.

#include "app/shell/controls/LanguageList.h"
#include "app/shell/controls/SelectableListPresenterProtocol.h"
#include "app/shell/controls/SelectableListViewProtocol.h"

#include <memory>
#include <optional>

namespace shelvara {

class LanguagePickerPresenter : public SelectableListPresenterProtocol {
public:
    // The list is made in the current locale unless one is given.
    explicit LanguagePickerPresenter(LanguageList languages = LanguageList());

    const QList<Language>& allLanguageCode() const { return m_languages.all(); }
    const QList<Language>& filteredLanguageCode() const { return m_filtered; }
    // The lower-cased search text; the empty text after a cancelled search.
    const std::optional<QString>& currentSearch() const { return m_search; }
    // The Close button's action (the screen's Close button calls dismiss()).
    void dismissDidTap() { close(); }

    // SelectableListPresenterProtocol
    std::optional<std::vector<KeyAction>> keyActions() const override { return std::nullopt; }
    void attach(const std::shared_ptr<SelectableListViewProtocol>& view) override;
    void detachView() override { m_view.reset(); }
    void viewWillDisappear() override {}
    void search(const QString& text) override;
    void cancelSearch() override;
    // A row of a language hands it on, then closes the picker; any other row is ignored.
    void didSelect(const SelectableItem& item) override;
    void done() override {}
    void dismiss() override { dismissDidTap(); }
    bool isSelected(const SelectableItem&) const override { return false; }

protected:
    // The language chosen: to whoever listens (nobody once the listener is gone).
    virtual void handOn(const Language& language) = 0;
    // Closes the picker through its flow.
    virtual void close() = 0;

private:
    void reloadItems();

    std::weak_ptr<SelectableListViewProtocol> m_view;
    std::optional<QString> m_search;
    LanguageList m_languages;
    QList<Language> m_filtered;
};

} // namespace shelvara

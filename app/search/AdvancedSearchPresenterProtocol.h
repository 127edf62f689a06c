#pragma once
// What the advanced search form asks of its presenter: attaching, the search with the typed texts, the
// language field, closing, and letting go of the form.

#include <QString>
#include <memory>
#include <optional>

namespace shelvara {

class AdvancedSearchViewProtocol;

class AdvancedSearchPresenterProtocol {
public:
    virtual ~AdvancedSearchPresenterProtocol() = default;
    // The presenter keeps the form weakly.
    virtual void attach(const std::shared_ptr<AdvancedSearchViewProtocol>& view) = 0;
    virtual void search(const std::optional<QString>& title, const std::optional<QString>& author) = 0;
    virtual void languageDidTap() = 0;
    virtual void dismiss() = 0;
    virtual void detachView() = 0;
};

} // namespace shelvara

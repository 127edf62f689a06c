#pragma once
// What the advanced search presenter tells its form: the texts of its three fields (absent clears one).

#include "app/shell/flow/MainViewProtocol.h"

#include <QString>
#include <optional>

namespace shelvara {

class AdvancedSearchViewProtocol : public MainViewProtocol {
public:
    virtual void showTitle(const std::optional<QString>& title) = 0;
    virtual void showAuthor(const std::optional<QString>& author) = 0;
    virtual void showLanguage(const std::optional<QString>& language) = 0;
};

} // namespace shelvara

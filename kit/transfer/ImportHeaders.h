#pragma once
// The CSV column chosen for each importable book field; an absent field is not imported.

#include <QString>
#include <optional>

namespace shelvara {

struct ImportHeaders {
    std::optional<QString> title;
    std::optional<QString> isbn10;
    std::optional<QString> isbn13;
    std::optional<QString> googleId;
    std::optional<QString> goodreadId;
    std::optional<QString> authorList;
    std::optional<QString> language;
    std::optional<QString> categories;
    std::optional<QString> publisher;
    std::optional<QString> releaseDate;
    std::optional<QString> description;
    std::optional<QString> rating;
    std::optional<QString> pages;
    std::optional<QString> readState;
    std::optional<QString> personalComment;
    std::optional<QString> dateStartRead;
    std::optional<QString> dateEndRead;

    bool operator==(const ImportHeaders&) const = default;
};

} // namespace shelvara

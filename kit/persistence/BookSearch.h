#pragma once
// The library search, one rule for every list of books: the search text and a book's texts are compared
// in their search form (lower-cased, then platform::TextFolding::searchNormalized), and a book matches
// when one of its texts contains the search. The texts, in the order they are tried: the title; the
// authors name first ("Jane Austen, Mark Smith"); the authors surname first ("Austen Jane, Smith Mark");
// each tag's name; the series' name; the personal comment; each category's name. A search whose search
// form is empty is contained in nothing.

#include "kit/model/Author.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace shelvara {

class BookSearch {
public:
    enum class Field { title, authorsNameFirst, authorsSurnameFirst, tagNames, seriesName, personalComment,
                       categoryNames };
    // The fields in the order in which the search tries them.
    static constexpr std::array<Field, 7> fields = {Field::title,           Field::authorsNameFirst,
                                                    Field::authorsSurnameFirst, Field::tagNames,
                                                    Field::seriesName,      Field::personalComment,
                                                    Field::categoryNames};

    // Joins the search forms of a book's texts into the one text the store keeps for the search: a
    // character that no search form holds (searchForm drops control characters), so that a search found in
    // the joined text lies within one of the texts.
    static constexpr char16_t textSeparator = u'\x1f';

    // An absent text, or one that is empty when lower-cased, is no search at all.
    explicit BookSearch(const std::optional<QString>& text);

    // Whether there is a search text.
    bool isActive() const { return m_active; }
    // The search text in search form.
    const QString& searchText() const { return m_searchText; }
    // Whether the text, in search form, contains the search.
    bool foundIn(const QString& text) const;
    // Tries the book's fields in the search's order and answers true at the first that contains the
    // search. `fieldContains` answers for one field of the book (false when the book has none); it may
    // keep answers for texts that many books share. False at once when the search form is empty. (A
    // template, so that a search over a whole library makes no call through a std::function per book.)
    template <class FieldContains> bool matches(const FieldContains& fieldContains) const {
        if (m_searchText.isEmpty())
            return false;
        for (const Field field : fields)
            if (fieldContains(field))
                return true;
        return false;
    }

    // The search form of a text.
    static QString searchForm(const QString& text);
    // The authors' names as the search reads them: each as name then surname (or surname then name),
    // absent parts left out, joined with one space; the authors joined with ", ".
    static QString joinedAuthors(const QList<Author>& authors, bool surnameFirst);

private:
    bool m_active = false;
    QString m_searchText;
};

} // namespace shelvara

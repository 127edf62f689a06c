/*
 * Holds the logic shared by the tag, category, author and series lists. Choice<Value> supplies
 * what differs between the kinds, and the template does the rest: it reads rows and search keys by
 * index from m_all, toggles values in m_selected on a tap, and hands m_selected to the delegate.
 * Each row carries its value, which links a tap back to the choice without an index.
 */
#include "app/search/ValueChoiceListPresenter.h"

#include "app/search/AuthorListFilterPresenterDelegate.h"
#include "app/search/CategoryListFilterPresenterDelegate.h"
#include "app/search/SeriesListFilterPresenterDelegate.h"
#include "app/search/TagListFilterPresenterDelegate.h"

#include <algorithm>

namespace shelvara {

namespace {

// What tells the kinds apart: the list's title, a value's label and colour, when two values are the same
// choice, and the delegate call that takes the choice.
template <class Value> struct Choice;

// The one kind whose rows have a colour, and the one matched by identifier instead of by the
// type's own equality.
template <> struct Choice<Tag> {
    static constexpr const char* titleKey = "Tags";
    static QString label(const Tag& tag) { return tag.name(); }
    static std::optional<QColor> color(const Tag& tag) { return tag.color(); }
    // Tags are the same tag by identifier: a tag renamed or recoloured since the filter was made still
    // counts.
    static bool same(const Tag& a, const Tag& b) { return a.id() == b.id(); }
    static void hand(TagListFilterPresenterDelegate& target, const QList<Tag>& tags) {
        target.didSelectTags(tags);
    }
};

// Sameness follows Category's operator==, so a change to that operator also changes which rows
// show as ticked and what a tap removes.
template <> struct Choice<Category> {
    static constexpr const char* titleKey = "Categories";
    static QString label(const Category& category) { return category.name(); }
    static std::optional<QColor> color(const Category&) { return std::nullopt; }
    static bool same(const Category& a, const Category& b) { return a == b; }
    static void hand(CategoryListFilterPresenterDelegate& target, const QList<Category>& categories) {
        target.didSelectCategories(categories);
    }
};

// The label doubles as the search key, so a search for an author runs against the same
// surname-and-name text that the row shows.
template <> struct Choice<Author> {
    static constexpr const char* titleKey = "Authors";
    static QString label(const Author& author) { return author.completeSurnameName(); }
    static std::optional<QColor> color(const Author&) { return std::nullopt; }
    static bool same(const Author& a, const Author& b) { return a == b; }
    static void hand(AuthorListFilterPresenterDelegate& target, const QList<Author>& authors) {
        target.didSelectAuthors(authors);
    }
};

template <> struct Choice<Series> {
    static constexpr const char* titleKey = "Series";
    static QString label(const Series& series) { return series.name(); }
    static std::optional<QColor> color(const Series&) { return std::nullopt; }
    static bool same(const Series& a, const Series& b) { return a == b; }
    static void hand(SeriesListFilterPresenterDelegate& target, const QList<Series>& seriesList) {
        target.didSelectSeriesList(seriesList);
    }
};

} // namespace

// The two lists are not checked against each other: a selected value that is not on offer has no
// row, yet it stays in m_selected and is handed over with the rest.
template <class Value, class Delegate>
ValueChoiceListPresenter<Value, Delegate>::ValueChoiceListPresenter(
    std::weak_ptr<Filtering> filteringCoordinator, QList<Value> offered, QList<Value> selected)
    : FilterChoiceListPresenter(std::move(filteringCoordinator),
                                {Choice<Value>::titleKey, std::nullopt, true, true}),
      m_all(std::move(offered)), m_selected(std::move(selected)) {}

template <class Value, class Delegate>
QList<Value> ValueChoiceListPresenter<Value, Delegate>::filtered() const {
    QList<Value> values;
    // The indexes from shown() refer to m_all, not to the rows on screen.
    for (qsizetype index : shown())
        values.append(m_all.at(index));
    return values;
}

template <class Value, class Delegate>
QString ValueChoiceListPresenter<Value, Delegate>::searchKey(qsizetype index) const {
    return Choice<Value>::label(m_all.at(index));
}

template <class Value, class Delegate>
SelectableItem ValueChoiceListPresenter<Value, Delegate>::row(qsizetype index) const {
    const Value& value = m_all.at(index);
    // The value itself travels in the item, so didSelect and isSelected still find the right one
    // after a search has changed which rows are shown.
    return {value.id(), Choice<Value>::label(value), Choice<Value>::color(value), std::nullopt, value};
}

template <class Value, class Delegate>
void ValueChoiceListPresenter<Value, Delegate>::didSelect(const SelectableItem& item) {
    const Value* value = item.associated<Value>();
    // An item that carries no value of this kind is ignored and leaves the choice as it was.
    if (!value)
        return;
    // Every match is removed, so duplicates in the initial choice go with one tap. From A, B, A a
    // tap on A leaves B; a second tap appends A and gives B, A.
    const auto removed =
        m_selected.removeIf([&](const Value& chosen) { return Choice<Value>::same(chosen, *value); });
    // What is stored is the row's copy, so unticking a renamed tag and ticking it again replaces
    // the old name in the choice with the current one.
    if (removed == 0)
        m_selected.append(*value);
}

template <class Value, class Delegate>
bool ValueChoiceListPresenter<Value, Delegate>::isSelected(const SelectableItem& item) const {
    const Value* value = item.associated<Value>();
    // Shares Choice::same with didSelect, so a row shows as ticked exactly when a tap would untick
    // it.
    return value && std::any_of(m_selected.cbegin(), m_selected.cend(),
                                [&](const Value& chosen) { return Choice<Value>::same(chosen, *value); });
}

template <class Value, class Delegate> void ValueChoiceListPresenter<Value, Delegate>::handOver() {
    // The full choice is passed, including an empty list when nothing is ticked, so the delegate
    // can also learn that a choice was cleared.
    if (auto target = delegate.lock())
        Choice<Value>::hand(*target, m_selected);
}

// The header only declares the member functions, so these instantiations provide the code that
// other sources link to. A new kind needs a Choice specialisation above and a line here; without
// the line its users fail to link.
template class ValueChoiceListPresenter<Tag, TagListFilterPresenterDelegate>;
template class ValueChoiceListPresenter<Category, CategoryListFilterPresenterDelegate>;
template class ValueChoiceListPresenter<Author, AuthorListFilterPresenterDelegate>;
template class ValueChoiceListPresenter<Series, SeriesListFilterPresenterDelegate>;

} // namespace shelvara

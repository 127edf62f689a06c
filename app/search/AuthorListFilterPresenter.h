#pragma once
// The author choice list of the filter flow: the authors of the list's books, any number of them, searchable
// by surname and name. A tap ticks a value or unticks it; the choice keeps the order in which values were
// ticked.

#include "app/search/AuthorListFilterPresenterDelegate.h"
#include "app/search/FilterChoiceListPresenter.h"

namespace shelvara {

class AuthorListFilterPresenter : public FilterChoiceListPresenter {
public:
    // The values on offer, already in display order, and the current choice.
    AuthorListFilterPresenter(std::weak_ptr<Filtering> filteringCoordinator, QList<Author> offered, QList<Author> selected);

    std::weak_ptr<AuthorListFilterPresenterDelegate> delegate;

    const QList<Author>& selectedAuthors() const { return m_selected; }
    const QList<Author>& allAuthors() const { return m_all; }
    QList<Author> filteredAuthors() const;

    void didSelect(const SelectableItem& item) override;
    bool isSelected(const SelectableItem& item) const override;

protected:
    qsizetype offeredCount() const override { return m_all.size(); }
    QString searchKey(qsizetype index) const override;
    SelectableItem row(qsizetype index) const override;
    void handOver() override;

private:
    QList<Author> m_all;
    QList<Author> m_selected;
};

} // namespace shelvara

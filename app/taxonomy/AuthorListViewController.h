#pragma once
// The author list screen: the shared name-list screen with one row per author ("surname name"), driven by
// an AuthorListPresenterProtocol. Names are never typed into the rows: adding asks for a name and a surname
// in a small dialog, and a tap on a row in editing mode (or "Edit" in its context menu) asks again for that
// author. Save stores the list through the presenter. Made by name in the "Search" group; whoever makes it
// sets its presenter before the view loads.

#include "app/taxonomy/AuthorListPresenterProtocol.h"
#include "app/taxonomy/AuthorListViewProtocol.h"
#include "app/taxonomy/EditableListViewController.h"

#include <QHash>
#include <memory>

namespace platform {
class AlertController;
}

namespace shelvara {

class AuthorListViewController : public EditableListViewController, public AuthorListViewProtocol {
    Q_OBJECT
public:
    // Context-menu actions that change data run this long after they were chosen (the menu has closed).
    static constexpr int menuActionDelayMs = 750;

    AuthorListViewController() = default;

    QString reuseIdentifier() const { return QStringLiteral("InsertTableViewCell"); }

    std::shared_ptr<AuthorListPresenterProtocol> presenter;

    // The dialog that adds an author (none given, or `adds`) or edits one: a name field and a surname field,
    // holding its name and surname; Save with an empty surname does nothing. It is presented over the screen
    // and returned.
    std::shared_ptr<platform::AlertController> showAuthorDialog(const std::optional<Author>& edited,
                                                                bool adds = false);
    void addDidTap() override;

    // AuthorListViewProtocol
    void reload(const QList<Author>& authors, bool animated) override;
    void showUnsavedAuthor(const Author& author, bool added) override { showAuthorDialog(author, added); }
    void updateSaveButton(bool visible) override { EditableListViewController::updateSaveButton(visible); }
    void setLeftTitle(const QString& title) override { EditableListViewController::setLeftTitle(title); }
    void tearDown() override { tearDownList(); }

protected:
    InsertTableViewCell* makeCell() const override;
    bool hasPresenter() const override { return presenter != nullptr; }
    void attachPresenter() override;
    void releasePresenter() override;
    void presenterSearch(const QString& text) override { presenter->search(text); }
    void presenterCancelSearch() override { presenter->cancelSearch(); }
    void presenterDone() override { presenter->save(); }
    void presenterSelect(const InsertItem& item) override;
    bool presenterIsSelected(const InsertItem& item) const override;
    void presenterAdd(const InsertItem&) override {}
    void presenterUpdate(const InsertItem&) override {}
    void presenterDelete(const InsertItem& item) override;
    void rowTappedInEditingMode(const InsertItem& item) override;
    bool rowsTakeText() const override { return false; }
    bool reportsEditingModeOnLoad() const override { return false; }
    std::shared_ptr<platform::Menu> contextMenu(const InsertItem& item) override;

private:
    std::optional<Author> author(const InsertItem& item) const;

    QHash<InsertItem, Author> m_authors;
};

} // namespace shelvara

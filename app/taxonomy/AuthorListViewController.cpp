/*
 * Turns the presenter's authors into list rows, and row taps, deletions and dialog input back into
 * presenter calls. reload fills m_authors, the map from row to author, and the row callbacks look
 * their author up there, so a row without one is ignored. Adding and editing share
 * showAuthorDialog, whose Save calls add or update on the presenter. Rows change only when reload
 * is called again. Closures of the dialog and the menu hold the screen weakly, as they may run
 * after it is gone.
 */
#include "app/taxonomy/AuthorListViewController.h"

#include "app/shell/flow/Storyboarded.h"
#include "app/taxonomy/InsertTableViewCell.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"
#include "platform/core/Uuid.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/AlertController.h"

#include <QLineEdit>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(AuthorListViewController, AppStoryboard::search)

InsertTableViewCell* AuthorListViewController::makeCell() const {
    return new InsertTableViewCell;
}

void AuthorListViewController::attachPresenter() {
    // The cast pointer shares ownership with the screen. It is null while no shared_ptr owns the
    // screen, and then the presenter is not attached.
    if (auto self = std::dynamic_pointer_cast<AuthorListViewProtocol>(weak_from_this().lock()))
        presenter->attach(self);
}

void AuthorListViewController::releasePresenter() {
    if (presenter)
        presenter->detachView();
    // From here hasPresenter is false, and a dialog or delayed menu action still pending finds no
    // presenter and changes nothing.
    presenter.reset();
}

void AuthorListViewController::reload(const QList<Author>& authors, bool animated) {
    QList<InsertItem> items;
    items.reserve(authors.size());
    // Lookups must answer for the rows given last, so authors of the previous list go first.
    m_authors.clear();
    for (const Author& author : authors) {
        const InsertItem item(author.id(), author.completeSurnameName());
        // Two authors may show alike ("surname name"); each row keeps the first author it was given.
        if (!m_authors.contains(item))
            m_authors.insert(item, author);
        items.append(item);
    }
    reloadRows(items, animated);
}

std::optional<Author> AuthorListViewController::author(const InsertItem& item) const {
    const auto found = m_authors.constFind(item);
    if (found != m_authors.constEnd())
        return *found;
    // A row found by identifier (the delete button carries the row's copy).
    for (auto entry = m_authors.constBegin(); entry != m_authors.constEnd(); ++entry)
        if (entry.key().id() == item.id())
            return entry.value();
    // Reached for a row whose author has left the list since; callers then do nothing.
    return std::nullopt;
}

void AuthorListViewController::presenterSelect(const InsertItem& item) {
    if (auto found = author(item))
        presenter->didSelect(*found);
}

bool AuthorListViewController::presenterIsSelected(const InsertItem& item) const {
    const auto found = author(item);
    return found && presenter->isSelected(*found);
}

void AuthorListViewController::presenterDelete(const InsertItem& item) {
    if (auto found = author(item))
        presenter->remove(*found);
}

void AuthorListViewController::rowTappedInEditingMode(const InsertItem& item) {
    if (auto found = author(item))
        showAuthorDialog(*found);
}

void AuthorListViewController::addDidTap() {
    showAuthorDialog(std::nullopt);
}

std::shared_ptr<platform::AlertController>
AuthorListViewController::showAuthorDialog(const std::optional<Author>& edited, bool adds) {
    using platform::Localized;
    // No author given means adding; an author with adds set also means adding, but with the fields
    // filled and its identifier kept, as showUnsavedAuthor needs after a failed add. An author
    // alone means renaming.
    const bool adding = adds || !edited;
    auto alert = platform::ViewController::make<platform::AlertController>(
        Localized::string(adding ? QStringLiteral("AddAuthor") : QStringLiteral("Edit")),
        Localized::string(QStringLiteral("InsertNameSurname")), platform::AlertController::Style::alert);
    alert->addTextField([edited](QLineEdit* field) {
        field->setPlaceholderText(Localized::string(QStringLiteral("InsertName")));
        // Save tells the two fields apart by this tag: 0 is the name, any other value the surname.
        field->setProperty("tag", 0);
        if (edited)
            field->setText(edited->name().value_or(QString()));
    });
    alert->addTextField([edited](QLineEdit* field) {
        field->setPlaceholderText(Localized::string(QStringLiteral("InsertSurname")));
        field->setProperty("tag", 1);
        if (edited)
            field->setText(edited->surname().value_or(QString()));
    });
    // The alert keeps its actions, so a strong pointer to it inside the Save action would be a
    // cycle that never frees it.
    std::weak_ptr<platform::AlertController> weakAlert = alert;
    std::weak_ptr<platform::ViewController> weakSelf = weak_from_this();
    alert->addAction(platform::AlertAction::make(
        Localized::string(QStringLiteral("Save")), platform::AlertAction::Style::defaultStyle,
        [weakAlert, weakSelf, edited, adding] {
            auto alert = weakAlert.lock();
            auto self = std::dynamic_pointer_cast<AuthorListViewController>(weakSelf.lock());
            if (!alert || !self || !self->presenter)
                return;
            QString name;
            QString surname;
            for (QLineEdit* field : alert->textFields()) {
                if (field->property("tag").toInt() == 0)
                    name = field->text();
                else
                    surname = field->text();
            }
            // Without a surname nothing happens.
            if (surname.isEmpty())
                return;
            // The rename keeps the identifier, which is how the presenter can find the author to
            // change. An empty name is passed on as it is; only the surname is required.
            if (!adding)
                self->presenter->update(Author(edited->id(), name, surname));
            else
                self->presenter->add(
                    Author(edited ? edited->id() : platform::makeUuidString(), name, surname));
        }));
    alert->addAction(platform::AlertAction::make(Localized::string(QStringLiteral("Cancel")),
                                                 platform::AlertAction::Style::cancel));
    // Index 0 is Save, so it has to stay the first action added.
    alert->setPreferredAction(0);
    present(alert, true);
    return alert;
}

std::shared_ptr<platform::Menu> AuthorListViewController::contextMenu(const InsertItem& item) {
    const auto found = author(item);
    if (!found)
        return nullptr;
    std::weak_ptr<platform::ViewController> weakSelf = weak_from_this();
    // The actions work on this copy, so a reload between opening the menu and the delayed run does
    // not change which author they mean.
    const Author chosen = *found;
    // The actions run once the menu has closed.
    const auto later = [weakSelf](std::function<void(AuthorListViewController&)> work) {
        // The 750 ms wait outlasts this call, so the screen is looked up again when the time is
        // up, and the work is dropped if it is gone.
        platform::DispatchQueue::main().asyncAfter(
            std::chrono::milliseconds(menuActionDelayMs), [weakSelf, work] {
                if (auto self = std::dynamic_pointer_cast<AuthorListViewController>(weakSelf.lock()))
                    work(*self);
            });
    };
    auto remove = platform::MenuAction::make(platform::Localized::string(QStringLiteral("Delete")),
                                             Icons::trash(), [later, chosen] {
                                                 later([chosen](AuthorListViewController& self) {
                                                     // The presenter may have been released during the
                                                     // wait. Edit needs no such check, since the dialog's
                                                     // Save makes it.
                                                     if (self.presenter)
                                                         self.presenter->remove(chosen);
                                                 });
                                             });
    // Set before the menu is built, because the element list below takes a copy of the action.
    remove.destructive = true;
    auto edit = platform::MenuAction::make(
        platform::Localized::string(QStringLiteral("Edit")), Icons::edit(), [later, chosen] {
            later([chosen](AuthorListViewController& self) { self.showAuthorDialog(chosen); });
        });
    return std::make_shared<platform::Menu>(QString(), std::vector<platform::Menu::Element>{remove, edit});
}

} // namespace shelvara

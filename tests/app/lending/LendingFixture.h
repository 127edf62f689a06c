#pragma once
// Shared ground of the lending tests: a real library in a fresh group container reached through the
// application's repository factory (books and contacts written as records, loans with their dates), a
// recording book repository over it, and stand-ins for the screens and the flows that record what the
// presenters ask of them.

#include "app/lending/ContactSelecting.h"
#include "app/lending/LendListViewProtocol.h"
#include "app/lending/Lending.h"
#include "app/lists/ListsFixture.h"
#include "app/shell/controls/SelectableListViewProtocol.h"
#include "app/shell/startup/AppRepositoryFactory.h"
#include "kit/persistence/LocalContactRepository.h"
#include "kit/services/HapticFeedbackService.h"
#include "kit/services/UserCalendar.h"
#include "platform/core/UserDefaults.h"

#include <QDateTime>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace shelvara {
class DataPersistorService;
}

namespace lendingtest {

using namespace shelvara;

// One stored book as the tests describe it.
struct LentBook {
    LentBook(QString id, QString title, BookState state = BookState::library,
             std::optional<QString> contactId = std::nullopt,
             std::optional<QDateTime> loanedDate = std::nullopt)
        : id(std::move(id)), title(std::move(title)), state(state), contactId(std::move(contactId)),
          loanedDate(std::move(loanedDate)) {}

    QString id;
    QString title;
    BookState state = BookState::library;
    // The contact it is lent to, and since when.
    std::optional<QString> contactId;
    std::optional<QDateTime> loanedDate;
};

struct StoredContact {
    QString id;
    std::optional<QString> name;
    std::optional<QString> surname;
};

// The loan date the fixture gives every lent book, and the "today" of the injected clock.
QDateTime storedLoanDate();
QDateTime today();
UserCalendar fixedCalendar();

// A library of its own, reached through the repository factory of the application.
class LendingLibrary {
public:
    LendingLibrary();

    std::shared_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<AppRepositoryFactory> factory;
    std::shared_ptr<liststest::RecordingBookRepository> books;
    QStringList notices;

    std::shared_ptr<LocalContactRepository> contacts() const { return factory->localContactRepository(); }
    std::shared_ptr<HapticFeedbackService> feedback() const;

    void writeContacts(const std::vector<StoredContact>& contacts) const;
    void writeBooks(const std::vector<LentBook>& books) const;
    // count books "L000".. titled "Lent 000".., in the library, lent to the contact since storedLoanDate().
    void writeLentBooks(const QString& contactId, int count,
                        const QString& prefix = QStringLiteral("L")) const;

    std::optional<Book> stored(const QString& id) const;
    QList<Book> allBooks() const;
    QList<Contact> storedContacts() const;
    // Waits for the store's queue and then the main queue to run dry (a save's change notice included).
    void settle() const;
    bool waitForFeedback(qsizetype count) const;

private:
    std::shared_ptr<DataPersistorService> m_service;
};

// The lending list screen stand-in.
class FakeLendListView : public LendListViewProtocol {
public:
    bool visible = true;
    std::vector<QList<Contact>> reloads;
    std::optional<QImage> placeholderImage;
    QString placeholderMessage;
    bool tornDown = false;

    QStringList shownIds() const;
    bool isVisible() const override { return visible; }
    void tearDown() override { tornDown = true; }
    void reload(const QList<Contact>& contacts, bool) override { reloads.push_back(contacts); }
    void setPlaceholder(const std::optional<QImage>& image, const QString& message) override {
        placeholderImage = image;
        placeholderMessage = message;
    }
};

// The pick-list screen stand-in.
class FakeSelectableListView : public SelectableListViewProtocol {
public:
    bool visible = true;
    std::optional<bool> searchable;
    std::optional<bool> multiple;
    std::optional<QString> title;
    std::optional<bool> selectButtonHidden;
    // The leading button: "close", the done button's title, or none.
    std::optional<QString> leading;
    bool addShown = false;
    std::vector<std::vector<SelectableItemSectionViewModel>> reloads;

    // The rows of the last reload.
    std::vector<SelectableItem> rows() const;
    QStringList rowIds() const;
    std::optional<SelectableItem> row(const QString& id) const;

    bool isVisible() const override { return visible; }
    void tearDown() override {}
    void setIsSearchable(bool value) override { searchable = value; }
    void setMultipleSelection(bool value) override { multiple = value; }
    void reload(const std::vector<SelectableItemSectionViewModel>& sections, bool) override {
        reloads.push_back(sections);
    }
    void setTitle(const QString& value) override { title = value; }
    void setSelectButtonHidden(bool hidden) override { selectButtonHidden = hidden; }
    void showCloseButton(bool show) override {
        leading = show ? std::optional<QString>(QStringLiteral("close")) : std::nullopt;
    }
    void showDoneButton(const std::optional<QString>& title) override { leading = title; }
    void showAddButton(bool show) override { addShown = show; }
};

// The flows' stand-in for both roles: records what the presenters asked, keeps the add-contact handler.
class FakeFlow : public Lending, public ContactSelecting {
public:
    QStringList calls;
    std::optional<Contact> contact;
    std::optional<Book> book;
    QStringList pickerBookIds;
    std::weak_ptr<LendBookListSelectPresenterDelegate> pickerDelegate;
    NewContact::Handler addContactHandler;

    void showLentBooks(const Contact& shown) override {
        calls << QStringLiteral("lentBooks");
        contact = shown;
    }
    void showDetails(const Book& shown) override {
        calls << QStringLiteral("details");
        book = shown;
    }
    void selectLentBooks(const Contact& shown, const QStringList& bookIds,
                         const std::shared_ptr<LendBookListSelectPresenterDelegate>& delegate) override {
        calls << QStringLiteral("picker");
        contact = shown;
        pickerBookIds = bookIds;
        pickerDelegate = delegate;
    }
    void dismissPresented() override { calls << QStringLiteral("dismissPresented"); }
    void finish() override { calls << QStringLiteral("finish"); }
    void showAddContact(NewContact::Handler save) override {
        calls << QStringLiteral("addContact");
        addContactHandler = std::move(save);
    }
};

} // namespace lendingtest

#pragma once
// Shared ground of the taxonomy tests: a real library in a fresh group container (records written
// directly, read back through the repositories), repositories that can be made to fail, stand-ins for the
// screens, the list roles and the pickers' callers, and a helper that waits until the store's work and the
// main queue's answers are done.

#include "app/taxonomy/AuthorAdding.h"
#include "app/taxonomy/AuthorListViewProtocol.h"
#include "app/taxonomy/CategoryAdding.h"
#include "app/taxonomy/InsertListViewProtocol.h"
#include "app/taxonomy/SeriesAdding.h"
#include "app/taxonomy/TagListViewProtocol.h"
#include "app/taxonomy/Tagging.h"
#include "kit/persistence/CDBook.h"
#include "kit/persistence/CoreDataAuthorRepository.h"
#include "kit/persistence/CoreDataBookRepository.h"
#include "kit/persistence/CoreDataCategoryRepository.h"
#include "kit/persistence/CoreDataSeriesRepository.h"
#include "kit/persistence/CoreDataTagRepository.h"
#include "kit/persistence/DataPersistorService.h"
#include "kit/services/HapticFeedbackService.h"
#include "platform/core/NotificationCenter.h"

#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace taxonomytest {

using namespace shelvara;

// One book as a test writes it: its links to records (by identifier) and the plain names older versions
// kept instead.
struct StoredBook {
    QString id;
    QString title;
    QStringList tagIds = {};
    std::optional<QString> seriesId = std::nullopt;
    QStringList authorIds = {};
    QStringList categoryIds = {};
    std::optional<QStringList> oldAuthors = std::nullopt;
    std::optional<QStringList> oldCategories = std::nullopt;
};

// Records a test writes straight into the store.
struct Records {
    std::vector<Tag> tags = {};
    std::vector<Series> series = {};
    std::vector<Author> authors = {};
    std::vector<Category> categories = {};
    std::vector<StoredBook> books = {};
};

// Operations a failing repository refuses.
struct Failures {
    std::atomic<bool> fetch{false};
    std::atomic<bool> insert{false};
    std::atomic<bool> remove{false};
    std::atomic<bool> update{false};
};

// The real repositories of one store, each wrapped so that a test can make it fail.
struct TaxonomyStore {
    std::shared_ptr<DataPersistorService> service;
    std::shared_ptr<CoreDataTagRepository> tags;
    std::shared_ptr<CoreDataSeriesRepository> series;
    std::shared_ptr<CoreDataAuthorRepository> authors;
    std::shared_ptr<CoreDataCategoryRepository> categories;
    std::shared_ptr<CoreDataBookRepository> books;
    std::shared_ptr<platform::NotificationCenter> center;

    std::shared_ptr<Failures> tagFailures = std::make_shared<Failures>();
    std::shared_ptr<Failures> seriesFailures = std::make_shared<Failures>();
    std::shared_ptr<Failures> authorFailures = std::make_shared<Failures>();
    std::shared_ptr<Failures> categoryFailures = std::make_shared<Failures>();
    std::shared_ptr<Failures> bookFailures = std::make_shared<Failures>();

    static TaxonomyStore open();

    // The repositories the presenters get: the real ones behind the failure switches.
    std::shared_ptr<LocalTagRepository> tagRepository() const;
    std::shared_ptr<LocalSeriesRepository> seriesRepository() const;
    std::shared_ptr<LocalAuthorRepository> authorRepository() const;
    std::shared_ptr<LocalCategoryRepository> categoryRepository() const;
    std::shared_ptr<LocalBookRepository> bookRepository() const;

    void write(const Records& records) const;
    void onStore(const std::function<void(platform::ManagedObjectContext&)>& block) const;
    // Waits until the store queue and the main queue have nothing left (answers chained on answers
    // included).
    void settle() const;

    // Read back through the repositories.
    QList<Tag> storedTags() const;
    QList<Series> storedSeries() const;
    QList<Author> storedAuthors() const;
    QList<Category> storedCategories() const;
    std::optional<Book> storedBook(const QString& id) const;
    // The plain author and category names the stored book still carries.
    std::optional<QStringList> oldAuthorsOf(const QString& bookId) const;
    std::optional<QStringList> oldCategoriesOf(const QString& bookId) const;

private:
    std::optional<QStringList>
    oldNamesOf(const QString& bookId,
               const std::function<std::optional<QStringList>(const CDBook&)>& read) const;
};

QStringList names(const QList<Tag>& tags);
QStringList names(const QList<Series>& series);
QStringList names(const QList<Category>& categories);
// "surname name" of each author.
QStringList names(const QList<Author>& authors);
QStringList names(const QList<InsertItem>& items);
QStringList sorted(QStringList list);

// The lists' roles and the presenters' delegates: count what they are told.
class FakeRole : public Tagging, public AuthorAdding, public SeriesAdding, public CategoryAdding {
public:
    int finishes = 0;
    void finish() override { ++finishes; }
};

// Views that record what the presenters show, and on which thread.
struct ViewRecord {
    std::optional<QString> title;
    std::vector<bool> saveButton;
    bool mainThreadOnly = true;
    bool tornDown = false;
    void touch() {
        if (QThread::currentThread() != qApp->thread())
            mainThreadOnly = false;
    }
};

class FakeTagListView : public TagListViewProtocol {
public:
    ViewRecord record;
    std::vector<QList<Tag>> reloads;
    QList<Tag> shown() const { return reloads.empty() ? QList<Tag>() : reloads.back(); }

    void reload(const QList<Tag>& tags, bool) override {
        record.touch();
        reloads.push_back(tags);
    }
    // The edits kept unsaved after each failed write (the screen gives them to the presenter again).
    std::vector<QList<Tag>> unsaved;
    void keepUnsavedEdits(const QList<Tag>& tags) override { unsaved.push_back(tags); }
    void updateSaveButton(bool visible) override { record.saveButton.push_back(visible); }
    void setLeftTitle(const QString& title) override { record.title = title; }
    void tearDown() override { record.tornDown = true; }
};

class FakeInsertListView : public InsertListViewProtocol {
public:
    ViewRecord record;
    bool multiple = true;
    std::vector<QList<InsertItem>> reloads;
    QList<InsertItem> shown() const { return reloads.empty() ? QList<InsertItem>() : reloads.back(); }

    bool multipleSelection() const override { return multiple; }
    void setMultipleSelection(bool value) override { multiple = value; }
    void reload(const QList<InsertItem>& items, bool) override {
        record.touch();
        reloads.push_back(items);
    }
    // The edits kept unsaved after each failed write (the screen gives them to the presenter again).
    std::vector<QList<InsertItem>> unsaved;
    void keepUnsavedEdits(const QList<InsertItem>& items) override { unsaved.push_back(items); }
    void updateSaveButton(bool visible) override { record.saveButton.push_back(visible); }
    void setLeftTitle(const QString& title) override { record.title = title; }
    void tearDown() override { record.tornDown = true; }
};

class FakeAuthorListView : public AuthorListViewProtocol {
public:
    ViewRecord record;
    std::vector<QList<Author>> reloads;
    QList<Author> shown() const { return reloads.empty() ? QList<Author>() : reloads.back(); }

    void reload(const QList<Author>& authors, bool) override {
        record.touch();
        reloads.push_back(authors);
    }
    // The authors asked for again after each failed write, and whether each was an addition.
    std::vector<std::pair<Author, bool>> unsaved;
    void showUnsavedAuthor(const Author& author, bool added) override { unsaved.emplace_back(author, added); }
    void updateSaveButton(bool visible) override { record.saveButton.push_back(visible); }
    void setLeftTitle(const QString& title) override { record.title = title; }
    void tearDown() override { record.tornDown = true; }
};

// Everything a presenter test needs.
struct PresenterFixture {
    TaxonomyStore store = TaxonomyStore::open();
    std::shared_ptr<HapticFeedbackService> feedback = std::make_shared<HapticFeedbackService>(true);
    std::shared_ptr<FakeRole> role = std::make_shared<FakeRole>();

    // The feedback played so far, as "success", "error" and "tap".
    QStringList feedbackKinds() const;
};

} // namespace taxonomytest

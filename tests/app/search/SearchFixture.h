/*
 * Lets a test drive a presenter without real screens and then look at what it asked for. The fakes
 * keep two kinds of record: string lists with the order of calls, and typed fields, most of which
 * hold just the latest value. Overrides with an empty body accept a call and leave no trace, so a
 * test cannot assert on them. Delegates are either held weakly or dropped, which leaves their
 * lifetime to the test and the presenter.
 */
#pragma once
// Shared ground of the search, filter and sort tests: a real library in a fresh group container, the
// catalogue repository pointed at a stand-in server on 127.0.0.1, and stand-ins for the screens and the
// flows that record what the presenters ask of them.

#include "app/search/FilterViewProtocol.h"
#include "app/search/Filtering.h"
#include "app/search/GroupedAddListViewProtocol.h"
#include "app/search/Searching.h"
#include "app/search/Sorting.h"
#include "app/shell/books/SearchableBookListViewProtocol.h"
#include "app/shell/controls/SelectableListViewProtocol.h"
#include "kit/persistence/CoreDataBookRepository.h"
#include "kit/persistence/DataPersistorService.h"
#include "kit/remote/GoogleBooksBookRepository.h"
#include "kit/services/HapticFeedbackService.h"
#include "platform/core/Localized.h"
#include "support/ShownOnGiveUp.h"
#include "support/StubHttpServer.h"
#include "support/TestEnvironment.h"

#include <QThread>

#include <QStringList>
#include <memory>
#include <vector>

namespace searchtest {

using namespace shelvara;

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// A real library, with the catalogue in front of it as the application builds it.
struct Library {
    // Declared first, so it is constructed before the catalogue that is given its address and
    // destroyed after the other members.
    testsupport::StubHttpServer server;
    std::shared_ptr<DataPersistorService> service;
    std::shared_ptr<CoreDataBookRepository> books;
    // Created by its initialiser, ahead of the constructor body that hands it to the catalogue.
    std::shared_ptr<platform::UrlSession> session = std::make_shared<platform::UrlSession>();
    std::shared_ptr<GoogleBooksBookRepository> catalogue;

    // Changes an environment variable of the process and does not restore it.
    Library();
    // Stores the books (through the repository, saved) and waits for the save.
    void store(const QList<Book>& list);
    // Blocks until the fetch answers. nullopt covers a failed fetch as well as an id that is not
    // stored.
    std::optional<Book> stored(const QString& id) const;
    // The "q" values of the catalogue requests, decoded, in order.
    QStringList queries() const;
};

// A volume answer of the stand-in catalogue: (Google id, title, ISBN-13 or empty). Each volume has its
// description and a cover, as a complete answer does: the list then keeps the answer's order. (A volume
// without a cover is completed by a details request of its own, and such volumes are listed as their details
// come in: under load two of them came back in either order, and a test that waited for one order waited in
// vain.)
QByteArray volumes(const QList<std::tuple<QString, QString, QString>>& entries);
// Sets just the id, title and state; the book is not stored until it is passed to Library::store.
Book makeBook(const QString& id, const QString& title, BookState state = BookState::library);

// Records what a presenter shows in the book list. Text and list updates go both into typed fields
// and into the short log in calls, while button changes go into buttons alone.
class FakeBookListView : public SearchableBookListViewProtocol {
public:
    // What isVisible answers; a test sets it to false to play a screen that is not in view.
    bool visible = true;
    // One entry for each reload, oldest first and never trimmed, unlike calls. Its size tells how
    // often the list was reloaded.
    std::vector<QList<Book>> reloads;
    // Empty before the first setSearchText and also after one that passes nullopt; the log in
    // calls tells the two apart.
    std::optional<QString> searchText;
    // The hint inside the search bar, which the presenter can read back; placeholderMessage is the
    // text set through setPlaceholder.
    std::optional<QString> placeholder;
    std::optional<QString> placeholderMessage;
    int focusCalls = 0;
    // Counted apart from loadingHidden, so a test can check that each showLoading was matched by a
    // hideLoading.
    int loadingShown = 0;
    int loadingHidden = 0;
    // Entries such as "+dismiss" and "-advanced", in call order; plus stands for shown and minus
    // for hidden. The other button setters add nothing here.
    QStringList buttons;
    QString leftTitle;
    // Each setSaving, in order.
    std::vector<bool> savings;

    // The last calls the presenter made, oldest first (the failure after a wait that gave up shows them).
    QStringList calls;

    // An empty list can mean that no reload came or that the last one was empty; reloads.empty()
    // tells which.
    QList<Book> shown() const { return reloads.empty() ? QList<Book>() : reloads.back(); }
    QStringList shownTitles() const;

    bool isVisible() const override { return visible; }
    void tearDown() override {}
    void setSaving(bool saving) override {
        savings.push_back(saving);
        call(QStringLiteral("setSaving(%1)").arg(saving));
    }
    // Runs the completion before returning, as there is no animation to wait for. Without that, a
    // presenter that carries on in its completion would stop here. The check is needed because
    // calling an empty std::function throws.
    void showLoading(std::function<void()> completion = {}) override {
        ++loadingShown;
        call(QStringLiteral("showLoading"));
        if (completion)
            completion();
    }
    // Completes at once like showLoading, with the count and the log updated first, so code run by
    // the completion already sees them.
    void hideLoading(std::function<void()> completion = {}) override {
        ++loadingHidden;
        call(QStringLiteral("hideLoading"));
        if (completion)
            completion();
    }
    // The actions are ignored, so no button of the alert is ever pressed by this fake; only title
    // and message reach the log.
    void showAlert(const std::optional<QString>& title, const std::optional<QString>& message,
                   const std::vector<platform::AlertAction>&, platform::AlertStyle) override {
        // Both strings go into one arg call, which fills the two places in a single pass. A title
        // that itself contains "%2" is therefore logged unchanged.
        call(QStringLiteral("showAlert(%1, %2)").arg(title.value_or(QString()), message.value_or(QString())));
    }
    // Fixed answer: setBookType is ignored, and so are the setters for tags and selection below,
    // so reading them back never shows a change.
    BookCell bookType() const override { return BookCell::standard; }
    void setBookType(BookCell) override {}
    QList<Tag> topTags() const override { return {}; }
    void setTopTags(const QList<Tag>&) override {}
    QList<Book> selectedBooks() const override { return {}; }
    void setSelectedBooks(const QList<Book>&) override {}
    bool isSelectionEnabled() const override { return false; }
    void setSelectionEnabled(bool) override {}
    std::optional<QString> searchBarPlaceholder() const override { return placeholder; }
    void setSearchBarPlaceholder(const std::optional<QString>& value) override { placeholder = value; }
    void showLeftTitle(const QString& title) override { leftTitle = title; }
    void focusSearch() override { ++focusCalls; }
    void setSearchText(const std::optional<QString>& text) override {
        searchText = text;
        call(QStringLiteral("setSearchText(%1)").arg(text.value_or(QString())));
    }
    // The six flags are dropped; only the books are recorded.
    void reloadBooks(const QList<Book>& books, bool, bool, bool, bool, bool, bool) override;
    // Not recorded, so appended books do not appear in shown() or shownTitles().
    void appendBooks(const QList<Book>&) override {}
    void setMoreBooksComing(bool) override {}
    void stopFollowingEnd() override {}
    void updateLayout() override {}
    void updateSelectionMode() override {}
    // The image is dropped. A message of nullopt clears placeholderMessage and is logged as empty
    // text.
    void setPlaceholder(const std::optional<QImage>&, const std::optional<QString>& message) override {
        placeholderMessage = message;
        call(QStringLiteral("setPlaceholder(%1)").arg(message.value_or(QString())));
    }
    void setAdditionalAction(bool, const std::optional<QString>&, const std::optional<QString>&,
                             const std::optional<QImage>&) override {}
    void showDismissButton(bool show) override { buttons << (show ? u"+dismiss"_qs : u"-dismiss"_qs); }
    void showAddButton(bool) override {}
    void showSortButton(bool) override {}
    void showFilterButton(bool, bool) override {}
    void showResetFilterButton(bool) override {}
    void showEditButton(bool) override {}
    void showActionButton(bool) override {}
    void showAdvancedSearchButton(bool show) override {
        buttons << (show ? u"+advanced"_qs : u"-advanced"_qs);
    }

private:
    void call(const QString& what);
    // Reads calls through this when asked, so it gives the state at that moment and not a copy
    // from construction. Declared after calls, it is destroyed first and never outlives the list
    // it reads.
    testsupport::ShownOnGiveUp m_shownOnGiveUp{QStringLiteral("the search screen's view, its last calls"),
                                               [this] { return calls; }};
};

// Stands in for the search flow: each request is noted by a short name in calls, and its arguments
// are kept for the test to inspect.
class FakeSearching : public Searching {
public:
    QStringList calls;
    // The book of the latest showDetail; earlier ones are overwritten, though calls still has one
    // "detail" for each.
    std::optional<Book> detail;
    std::optional<AdvancedSearch> advancedGiven;
    // Weak, so the fake does not keep the delegate alive. A test locks it to answer as the
    // presented screen would, and gets null once its owner is gone.
    std::weak_ptr<AdvancedSearchPresenterDelegate> advancedDelegate;
    std::weak_ptr<SelectLanguagePresenterDelegate> languageDelegate;

    void showDetail(const Book& book) override {
        calls << u"detail"_qs;
        detail = book;
    }
    void showAdvancedSearch(const std::optional<AdvancedSearch>& search,
                            const std::shared_ptr<AdvancedSearchPresenterDelegate>& delegate) override {
        calls << u"advanced"_qs;
        // nullopt here may mean that the search was opened without earlier criteria; "advanced" in
        // calls shows that it was opened.
        advancedGiven = search;
        advancedDelegate = delegate;
    }
    void showLanguageSelection(const std::shared_ptr<SelectLanguagePresenterDelegate>& delegate) override {
        calls << u"language"_qs;
        languageDelegate = delegate;
    }
    void dismissPresented() override { calls << u"dismissPresented"_qs; }
    void finish() override { calls << u"finish"_qs; }
};

class FakeSelectableListView : public SelectableListViewProtocol {
public:
    // This and the other optional flags stay empty until their setter is called, so a test can
    // tell "set to false" from "never set".
    std::optional<bool> searchable;
    std::optional<bool> multiple;
    std::vector<SelectableItemSectionViewModel> sections;
    QString title;
    std::optional<bool> selectHidden;
    // One field for both the close and the done button, so the last call wins. Empty means that
    // the last call hid the button or gave no title.
    QString leadingButton;

    // The rows of the last reload, all sections in order.
    std::vector<SelectableItem> rows() const;
    // One title for each entry of rows(), in the same order.
    QStringList titles() const;
    // The shown row with this title.
    SelectableItem row(const QString& title) const;

    void tearDown() override {}
    void setIsSearchable(bool value) override { searchable = value; }
    void setMultipleSelection(bool value) override { multiple = value; }
    // Replaces the earlier sections as a whole, so rows() never mixes two reloads.
    void reload(const std::vector<SelectableItemSectionViewModel>& value, bool) override { sections = value; }
    void setTitle(const QString& value) override { title = value; }
    void setSelectButtonHidden(bool hidden) override { selectHidden = hidden; }
    // Hiding the close button also clears a done title: showDoneButton("OK") followed by
    // showCloseButton(false) leaves an empty string.
    void showCloseButton(bool show) override { leadingButton = show ? u"close"_qs : QString(); }
    void showDoneButton(const std::optional<QString>& title) override {
        leadingButton = title.value_or(QString());
    }
};

// Keeps the latest state of the filter screen; only infoUpdates tells how often something was
// changed.
class FakeFilterView : public FilterViewProtocol {
public:
    QList<IconCellItem> bookFields;
    QList<IconCellItem> personalFields;
    std::optional<bool> saveEnabled;
    std::optional<bool> resetVisible;
    std::optional<QString> info;
    // Goes up even when the same text is set again, so a test can notice a refresh that left info
    // unchanged.
    int infoUpdates = 0;

    // The five counts in row order.
    QList<int> counts() const;

    void tearDown() override {}
    void show(const QList<IconCellItem>& books, const QList<IconCellItem>& personal) override {
        bookFields = books;
        personalFields = personal;
    }
    void setSaveEnabled(bool enabled) override { saveEnabled = enabled; }
    void setResetVisible(bool visible) override { resetVisible = visible; }
    void setInfo(const QString& text) override {
        info = text;
        ++infoUpdates;
    }
};

// Records which filter lists were opened and the choices offered in them. The current selection
// and the delegate passed along are dropped, so a choice has to be reported to the presenter by
// the test itself.
class FakeFiltering : public Filtering {
public:
    QStringList calls;
    // Each offered list keeps its last contents. An empty one may also mean that its filter was
    // never opened, which calls settles.
    QList<Tag> offeredTags;
    QList<Category> offeredCategories;
    QList<Author> offeredAuthors;
    QList<Series> offeredSeries;
    QList<ReadFilter> offeredReadStatus;

    void showReadStatusFilter(const QList<ReadFilter>& list, ReadFilter,
                              const std::shared_ptr<ReadStatusFilterPresenterDelegate>&) override {
        calls << u"readStatus"_qs;
        offeredReadStatus = list;
    }
    void showTagFilter(const QList<Tag>& tags, const QList<Tag>&,
                       const std::shared_ptr<TagListFilterPresenterDelegate>&) override {
        calls << u"tags"_qs;
        offeredTags = tags;
    }
    void showCategoryFilter(const QList<Category>& categories, const QList<Category>&,
                            const std::shared_ptr<CategoryListFilterPresenterDelegate>&) override {
        calls << u"categories"_qs;
        offeredCategories = categories;
    }
    void showAuthorFilter(const QList<Author>& authors, const QList<Author>&,
                          const std::shared_ptr<AuthorListFilterPresenterDelegate>&) override {
        calls << u"authors"_qs;
        offeredAuthors = authors;
    }
    void showSeriesFilter(const QList<Series>& series, const QList<Series>&,
                          const std::shared_ptr<SeriesListFilterPresenterDelegate>&) override {
        calls << u"series"_qs;
        offeredSeries = series;
    }
    void back() override { calls << u"back"_qs; }
    void dismiss() override { calls << u"dismiss"_qs; }
};

// Notes the order of requests only; the sort handed to the picker and its delegate are not kept.
class FakeSorting : public Sorting {
public:
    QStringList calls;
    void showSortPicker(const std::optional<Sort>&, const std::shared_ptr<SortPresenterDelegate>&) override {
        calls << u"picker"_qs;
    }
    void dismissTopViewController() override { calls << u"dismissTop"_qs; }
    void finish() override { calls << u"finish"_qs; }
};

// Holds the latest title, items and save button state of the grouped list.
class FakeGroupedView : public GroupedAddListViewProtocol {
public:
    QString title;
    QList<GroupedItem> items;
    // Starts as false, so it cannot tell a save button that was hidden from one that was never
    // mentioned.
    bool saveShown = false;
    QStringList titles() const;

    void tearDown() override {}
    void setTitle(const QString& value) override { title = value; }
    void showSaveButton(bool show) override { saveShown = show; }
    // Replaces the items of the previous show; the flag is ignored.
    void show(const QList<GroupedItem>& value, bool) override { items = value; }
};

} // namespace searchtest

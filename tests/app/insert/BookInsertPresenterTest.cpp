/*
 * Exercises the presenter behind the form for adding or editing a book, over a real store and with
 * recording fakes for the screen and the flow around it. Edits go into the presenter's working
 * book, which newBook exposes, and the fake form shows what the presenter sends back to the
 * screen. A save runs asynchronously: saveDidTap starts it, the store answers, and then either the
 * flow is told or an alert appears, so the tests wait for one of these before reading the store.
 * Several tests open a second connection to the same store to change or delete the book behind the
 * form's back. Most of the remaining tests check how typed text, quotes, pictures and results of
 * child screens end up in the book.
 */
#include "app/insert/BookInsertPresenter.h"
#include "InsertFixture.h"
#include "kit/model/ImageHelpers.h"
#include "kit/services/HapticFeedbackService.h"
#include "platform/core/Clock.h"
#include "platform/core/Localized.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <limits>

using namespace inserttest;

namespace {

// A form over the real library: the presenter, its screen and flow stand-ins.
struct Form {
    // Declared first and so destroyed last: the store outlives the presenter that writes to it.
    Library library;
    std::shared_ptr<FakeInserting> coordinator = std::make_shared<FakeInserting>();
    std::shared_ptr<FakeBookForm> view = std::make_shared<FakeBookForm>();
    std::shared_ptr<HapticFeedbackService> feedback = std::make_shared<HapticFeedbackService>(true);
    std::shared_ptr<BookInsertPresenter> presenter;

    // A book to modify is stored first, as the books the form modifies are.
    explicit Form(const std::optional<Book>& book = std::nullopt,
                  std::shared_ptr<LocalBookRepository> repository = nullptr) {
        if (book) {
            // A non-fatal check, because GoogleTest's fatal ones return from the function and
            // cannot be used in a constructor.
            EXPECT_TRUE(persistencetest::await<bool>(
                [&](auto done) { library.store.books->insert(*book, true, done); }));
        }
        // A repository passed in replaces the store for the presenter only. The book above was
        // still inserted into the real store, and stored() reads from there too.
        presenter = std::make_shared<BookInsertPresenter>(repository ? repository : library.store.books,
                                                          nullptr, feedback, coordinator, book);
        presenter->attach(view);
        // Lets work that attaching put on the main queue finish, so a test starts from a settled
        // screen.
        testsupport::drainMainQueue();
    }
    // Looks for the call anywhere in the log and gives false if it does not come in time, so the
    // result needs checking.
    bool waitForCall(const QString& call) {
        return testsupport::waitUntil([&] { return coordinator->calls.contains(call); });
    }
};

// The fixed id lets tests find the record again. The wishlist state differs from the library state
// a new book gets, so a save that reset the state would be noticed.
Book storedBook() {
    Book book(std::optional<QString>(u"B-1"_qs), nullptr);
    book.title = u"Dune"_qs;
    book.state = BookState::wishlist;
    book.quoteList = {u"Fear is the mind-killer."_qs, u"The spice must flow."_qs};
    return book;
}

} // namespace

TEST(BookInsertPresenter, ANewBookIsAnEmptyLibraryBook) {
    Form form;
    const Book& book = form.presenter->newBook();
    EXPECT_EQ(book.state, BookState::library);
    EXPECT_EQ(book.readStatus, ReadStatus::toRead);
    // The id exists before anything is saved, which is why later tests can read it first and look
    // the record up afterwards.
    EXPECT_FALSE(book.id.isEmpty());
    EXPECT_FALSE(book.title);
    EXPECT_TRUE(book.authorList.isEmpty());
    EXPECT_TRUE(book.quoteList.isEmpty());
    EXPECT_EQ(form.view->saveEnabled, false);
    EXPECT_EQ(form.view->fillVisible, false);
    EXPECT_EQ(form.view->rating, 0.0);
    EXPECT_EQ(form.view->readStatus, ReadStatus::toRead);
    EXPECT_EQ(form.view->pages, std::nullopt);
    EXPECT_EQ(form.view->language, std::nullopt);
    // A book without any picture shows the "add" picture.
    ASSERT_TRUE(testsupport::waitUntil([&] { return form.view->cover.has_value(); }));
    EXPECT_FALSE(form.view->cover->isNull());
}

TEST(BookInsertPresenter, EveryTypedTextIsTrimmed) {
    struct Field {
        const char* name;
        // Pointers to members let one loop drive five edit methods and read back the field each
        // one should change.
        void (BookInsertPresenter::*edit)(const std::optional<QString>&);
        std::optional<QString> Book::*value;
    };
    const Field fields[] = {
        {"title", &BookInsertPresenter::titleDidChange, &Book::title},
        {"publisher", &BookInsertPresenter::publisherDidChange, &Book::publisher},
        {"isbn13", &BookInsertPresenter::isbnDidChange, &Book::isbn13},
        {"description", &BookInsertPresenter::descriptionDidChange, &Book::description},
        {"personalComment", &BookInsertPresenter::personalCommentDidChange, &Book::personalComment},
    };
    // Only the ends are trimmed; a line break inside the text stays. Text of nothing but white
    // space becomes an empty string, whereas an absent text stays absent, and the optional keeps
    // these two apart. QString compares null and empty as equal, so the third row accepts either.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {u"\n\t Dune \r\n"_qs, u"Dune"_qs},
        {u"Two\nlines "_qs, u"Two\nlines"_qs},
        {u" \n "_qs, QString()},
        {std::nullopt, std::nullopt},
    };
    for (const Field& field : fields) {
        Form form;
        for (const auto& [typed, kept] : cases) {
            (*form.presenter.*field.edit)(typed);
            EXPECT_EQ(form.presenter->newBook().*field.value, kept) << field.name;
        }
    }
}

TEST(BookInsertPresenter, PagesAreAWholeNumberOfDigitsWithinRange) {
    // One sign in front and white space around the digits are allowed, as is zero; negative
    // numbers are not. The range ends at the largest qint64: 9223372036854775807 is kept, and one
    // more gives no value instead of wrapping or being clamped.
    const std::pair<QString, std::optional<qint64>> cases[] = {
        {u"320"_qs, 320},
        {u" 320\n"_qs, 320},
        {u"+7"_qs, 7},
        {u"0"_qs, 0},
        {u"-3"_qs, std::nullopt},
        {u"12a"_qs, std::nullopt},
        {u"1 2"_qs, std::nullopt},
        {u"1e3"_qs, std::nullopt},
        {u"3.5"_qs, std::nullopt},
        {u"+"_qs, std::nullopt},
        {u"-"_qs, std::nullopt},
        {u""_qs, std::nullopt},
        {u"\u0663\u0662"_qs, std::nullopt}, // digits of another script
        {u"9223372036854775807"_qs, std::numeric_limits<qint64>::max()},
        {u"9223372036854775808"_qs, std::nullopt},
        {u"99999999999999999999999"_qs, std::nullopt},
    };
    // One form serves the whole table, so a rejected text must also remove the earlier value:
    // after "0" has set 0, "-3" has to leave no page count.
    Form form;
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(BookInsertPresenter::pageCount(text), expected) << text.toStdString();
        form.presenter->pagesDidChange(text);
        EXPECT_EQ(form.presenter->newBook().pageCount, expected) << text.toStdString();
    }
    // An emptied field: no page count, and the field is cleared; the typed text is never rewritten.
    form.presenter->pagesDidChange(u"12"_qs);
    // Empties the log so that the check below sees what the next edit alone sends to the screen,
    // which must be a single update.
    form.view->calls.clear();
    form.presenter->pagesDidChange(std::nullopt);
    EXPECT_EQ(form.presenter->newBook().pageCount, std::nullopt);
    EXPECT_EQ(form.view->calls, QStringList{u"pages"_qs});
    EXPECT_EQ(form.view->pages, std::nullopt);
}

TEST(BookInsertPresenter, SaveNeedsATitleWithTextAndFillAnIdentifierOrTitle) {
    Form form;
    // One edit and the state of both buttons after it. The steps share a form and build on each
    // other, so their order matters.
    struct Step {
        void (BookInsertPresenter::*edit)(const std::optional<QString>&);
        std::optional<QString> text;
        bool save;
        bool fill;
    };
    // Traced through: "D" turns both on, and removing the title turns both off. An ISBN alone then
    // allows filling but not saving, and blanking it takes that away too.
    const Step steps[] = {
        {&BookInsertPresenter::titleDidChange, u"   "_qs, false, false},
        {&BookInsertPresenter::titleDidChange, u"D"_qs, true, true},
        {&BookInsertPresenter::titleDidChange, std::nullopt, false, false},
        {&BookInsertPresenter::isbnDidChange, u"9780441013593"_qs, false, true},
        {&BookInsertPresenter::isbnDidChange, u" "_qs, false, false},
    };
    for (const Step& step : steps) {
        (*form.presenter.*step.edit)(step.text);
        EXPECT_EQ(form.view->saveEnabled, step.save);
        EXPECT_EQ(form.view->fillVisible, step.fill);
    }
    // A book that only has an ISBN-10 (the form cannot edit it) can still be filled.
    Book tenOnly(std::optional<QString>(u"T"_qs), nullptr);
    tenOnly.isbn10 = u"0441013597"_qs;
    Form other(tenOnly);
    EXPECT_EQ(other.view->fillVisible, true);
    // This book has a title, yet Save is off: it has only been opened and nothing in it was
    // edited.
    EXPECT_EQ(other.view->saveEnabled, false);

    // Without a title with text, Save (by key command too) does nothing.
    form.presenter->titleDidChange(u" \n"_qs);
    form.presenter->saveDidTap();
    // Gives a save that had wrongly been started the chance to report itself before the log is
    // found empty.
    testsupport::drainMainQueue();
    EXPECT_FALSE(form.presenter->isSaving());
    EXPECT_TRUE(form.coordinator->calls.isEmpty());
    EXPECT_EQ(form.library.stored(form.presenter->newBook().id), std::nullopt);
}

TEST(BookInsertPresenter, SavingANewBookStoresItAndEndsTheFlow) {
    Form form;
    form.presenter->titleDidChange(u" Dune "_qs);
    form.presenter->pagesDidChange(u"412"_qs);
    form.presenter->ratingDidChange(4);
    form.presenter->readStatusDidChange(ReadStatus::reading);
    // A copy, to compare with both the book handed to the flow and the stored record: saving must
    // not assign a new id.
    const QString id = form.presenter->newBook().id;
    form.presenter->saveDidTap();
    // The flag is set before saveDidTap returns. That is what lets the second tap below be ignored
    // while the first save is still under way.
    EXPECT_TRUE(form.presenter->isSaving());
    form.presenter->saveDidTap(); // a second tap waits for the first save
    ASSERT_TRUE(form.waitForCall(u"didSave"_qs));
    // Compares the whole log, so a second didSave from the repeated tap would show up here.
    EXPECT_EQ(form.coordinator->calls, QStringList{u"didSave"_qs});
    EXPECT_EQ(form.coordinator->saved->id, id);
    const auto stored = form.library.stored(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, u"Dune"_qs);
    EXPECT_EQ(stored->pageCount, 412);
    EXPECT_EQ(stored->averageRating, 4.0);
    EXPECT_EQ(stored->state, BookState::library);
    EXPECT_EQ(stored->readStatus, ReadStatus::reading);
    EXPECT_FALSE(form.view->alertTitle);
}

TEST(BookInsertPresenter, AnEditedBookKeepsItsIdentityAndIsWrittenOverTheStoredOne) {
    Library library;
    Book book = storedBook();
    ASSERT_TRUE(
        persistencetest::await<bool>([&](auto done) { library.store.books->insert(book, true, done); }));
    // Reads the book back instead of using the local one, so the form is opened with the record as
    // the store holds it, dates included.
    const Book before = *library.stored(book.id);
    auto coordinator = std::make_shared<FakeInserting>();
    auto view = std::make_shared<FakeBookForm>();
    auto presenter =
        std::make_shared<BookInsertPresenter>(library.store.books, nullptr, nullptr, coordinator, before);
    presenter->attach(view);
    // The fields are filled within attach; nothing is drained or waited for before this check.
    EXPECT_EQ(view->title, u"Dune"_qs);
    EXPECT_EQ(view->quoteTexts(), before.quoteList);
    presenter->titleDidChange(u"Dune Messiah"_qs);
    presenter->saveDidTap();
    ASSERT_TRUE(testsupport::waitUntil([&] { return coordinator->calls.contains(u"didSave"_qs); }));
    EXPECT_EQ(coordinator->saved->id, before.id);
    EXPECT_EQ(coordinator->saved->state, BookState::wishlist);
    EXPECT_EQ(coordinator->saved->createdAt(), before.createdAt());
    // The book handed back still has the dates it was opened with, updatedAt included, although
    // its title changed.
    EXPECT_EQ(coordinator->saved->updatedAt, before.updatedAt);
    // Reads the store again, since the book handed to the flow is a copy in memory and proves
    // nothing about what was written.
    const auto after = library.stored(before.id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->title, u"Dune Messiah"_qs);
    EXPECT_EQ(after->state, BookState::wishlist);
    EXPECT_EQ(after->quoteList, before.quoteList);
}

TEST(BookInsertPresenter, ASaveKeepsWhatAnotherProgramChangedWhileTheFormWasOpen) {
    Library library;
    Book book = storedBook();
    book.pageCount = 412;
    ASSERT_TRUE(
        persistencetest::await<bool>([&](auto done) { library.store.books->insert(book, true, done); }));
    // The state the form opens with, 412 pages and two quotes. What the reader changed can only be
    // told by comparing with it.
    const Book before = *library.stored(book.id);
    auto coordinator = std::make_shared<FakeInserting>();
    auto view = std::make_shared<FakeBookForm>();
    auto presenter =
        std::make_shared<BookInsertPresenter>(library.store.books, nullptr, nullptr, coordinator, before);
    presenter->attach(view);

    // Another program (its own connection to the store) changes the page count and adds a quote.
    const persistencetest::Library other = library.store.sibling();
    Book elsewhere = before;
    elsewhere.pageCount = 604;
    elsewhere.quoteList.append(u"Added elsewhere."_qs);
    ASSERT_TRUE(persistencetest::await<bool>([&](auto done) { other.books->update(elsewhere, done); }));

    // The reader edits the title only, so the form still holds 412 pages and the old quotes.
    // Writing its book whole would undo the other program's 604 pages and its added quote; the
    // save has to carry over just the changed title.
    presenter->titleDidChange(u"Dune Messiah"_qs);
    presenter->saveDidTap();
    ASSERT_TRUE(testsupport::waitUntil([&] { return coordinator->calls.contains(u"didSave"_qs); }));
    const auto after = library.stored(before.id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->title, u"Dune Messiah"_qs);
    EXPECT_EQ(after->pageCount, 604);
    EXPECT_EQ(after->quoteList, elsewhere.quoteList);
    EXPECT_EQ(coordinator->saved->pageCount, 604); // the book as saved goes back to the flow

    // A field both changed gets the form's value: the reader's edit was made later.
    Book again = *after;
    // The store moves on to this title while the second form below is opened with the older copy,
    // so both sides have changed the same field since "Dune Messiah".
    again.title = u"Children of Dune"_qs;
    ASSERT_TRUE(persistencetest::await<bool>([&](auto done) { other.books->update(again, done); }));
    auto second =
        std::make_shared<BookInsertPresenter>(library.store.books, nullptr, nullptr, coordinator, *after);
    second->attach(view);
    second->titleDidChange(u"God Emperor of Dune"_qs);
    // The flow is shared with the first presenter, whose didSave is still in the log; without
    // clearing it the wait below would end at once.
    coordinator->calls.clear();
    second->saveDidTap();
    ASSERT_TRUE(testsupport::waitUntil([&] { return coordinator->calls.contains(u"didSave"_qs); }));
    EXPECT_EQ(library.stored(before.id)->title, u"God Emperor of Dune"_qs);
}

TEST(BookInsertPresenter, ASaveOfABookDeletedMeanwhileStoresNothing) {
    // The form's listener (the details the form was opened from) takes the news, or, without one, the
    // form's own alert says it.
    for (const bool listens : {true, false}) {
        SCOPED_TRACE(listens ? "with a listener" : "without a listener");
        Library library;
        ASSERT_TRUE(persistencetest::await<bool>(
            [&](auto done) { library.store.books->insert(storedBook(), true, done); }));
        const Book before = *library.stored(u"B-1"_qs);
        auto coordinator = std::make_shared<FakeInserting>();
        // The flow's answer to whether somebody takes the news of the deletion. The presenter's
        // own alert depends on it.
        coordinator->listens = listens;
        auto view = std::make_shared<FakeBookForm>();
        auto presenter =
            std::make_shared<BookInsertPresenter>(library.store.books, nullptr, nullptr, coordinator, before);
        presenter->attach(view);

        // Another program deletes the book while the form is open.
        const persistencetest::Library other = library.store.sibling();
        ASSERT_TRUE(persistencetest::await<bool>([&](auto done) { other.books->remove(before, done); }));

        presenter->titleDidChange(u"Dune Messiah"_qs);
        presenter->saveDidTap();
        // Waits for the end of the save itself, because didSave must not come here and an alert
        // comes in just one of the two runs.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !presenter->isSaving(); }));
        testsupport::drainMainQueue();
        EXPECT_FALSE(coordinator->calls.contains(u"didSave"_qs));
        // The flow is asked in both runs; only the alert checked next differs.
        EXPECT_TRUE(coordinator->calls.contains(u"didFindBookDeleted"_qs));
        EXPECT_EQ(view->alertTitle.has_value(), !listens);
        if (!listens) {
            EXPECT_TRUE(view->alertMessage && view->alertMessage->contains(
                                                  platform::Localized::string(u"BookDeletedMeanwhile"_qs)));
        }
        // Lists the books instead of looking up B-1, so that a copy stored under a new id would be
        // found as well.
        const auto books = persistencetest::await<QList<Book>>([&](auto done) {
            library.store.books->fetch(BookListRequest(LocalBookRepository::listedBooks()), done);
        });
        ASSERT_TRUE(books.has_value());
        // The text after the check is built only when it fails, so first() is not called on an
        // empty list.
        EXPECT_TRUE(books->isEmpty()) << "stored again as " << books->first().id.toStdString();
    }
}

TEST(BookInsertPresenter, ACatalogueBookThatWasNeverStoredIsStoredNew) {
    // A catalogue's book that its details put in the library and then opened in the form.
    Book found(std::optional<QString>(u"FOUND"_qs), nullptr);
    found.title = u"From the catalogue"_qs;
    found.state = BookState::library;
    Library library;
    auto coordinator = std::make_shared<FakeInserting>();
    auto view = std::make_shared<FakeBookForm>();
    // The last argument says that the book is not in the store yet. Without it, a missing record
    // would be taken as a deletion, as in the test before, and the save would store nothing.
    auto presenter = std::make_shared<BookInsertPresenter>(library.store.books, nullptr, nullptr, coordinator,
                                                           found, false);
    presenter->attach(view);
    presenter->titleDidChange(u"From the catalogue, revised"_qs);
    presenter->saveDidTap();
    ASSERT_TRUE(testsupport::waitUntil([&] { return coordinator->calls.contains(u"didSave"_qs); }));
    // Found under the catalogue's id: storing the book as new does not give it another one.
    const auto stored = library.stored(u"FOUND"_qs);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, u"From the catalogue, revised"_qs);
    EXPECT_EQ(stored->state, BookState::library);
    EXPECT_FALSE(view->alertTitle);
}

TEST(BookInsertPresenter, AFailedSaveKeepsTheFormOpenWithItsEdits) {
    // The store can fail in two ways, with an error or by declining the insert without one. Both
    // must leave the form usable, and they differ only in the message.
    for (const auto answer : {RefusingBookRepository::Answer::error, RefusingBookRepository::Answer::no}) {
        Library library;
        auto refusing = std::make_shared<RefusingBookRepository>(library.store.books, answer);
        // No book is given, so the save takes the path of a new one and reaches the repository's
        // insert, which is counted below.
        Form form(std::nullopt, refusing);
        form.presenter->titleDidChange(u"Dune"_qs);
        form.presenter->saveDidTap();
        ASSERT_TRUE(testsupport::waitUntil([&] { return form.view->alertTitle.has_value(); }));
        EXPECT_EQ(form.view->alertTitle, platform::Localized::string(u"Attention"_qs));
        // An error's reason follows the form's own text; a save the store declined has no reason to add.
        const QString told = platform::Localized::string(u"SaveBookError"_qs);
        if (answer == RefusingBookRepository::Answer::no)
            EXPECT_EQ(form.view->alertMessage, told);
        else
            EXPECT_TRUE(form.view->alertMessage.value_or(QString()).startsWith(told + u"\n\n"_qs))
                << form.view->alertMessage.value_or(QString()).toStdString();
        ASSERT_EQ(form.view->alertActions.size(), 1u);
        EXPECT_EQ(form.view->alertActions[0].title, platform::Localized::string(u"Ok"_qs));
        // "Ok" only closes the alert: the flow goes on, the edits stay, and Save can be tried again.
        if (form.view->alertActions[0].handler)
            form.view->alertActions[0].handler();
        testsupport::drainMainQueue();
        EXPECT_TRUE(form.coordinator->calls.isEmpty());
        EXPECT_EQ(form.presenter->newBook().title, u"Dune"_qs);
        EXPECT_FALSE(form.presenter->isSaving());
        form.presenter->saveDidTap();
        // A second insert shows that the failed save released the presenter; had it still counted
        // as saving, this tap would have been ignored.
        ASSERT_TRUE(testsupport::waitUntil([&] { return refusing->inserts == 2; }));
    }
}

TEST(BookInsertPresenter, QuotesAreAddedEditedAndDeletedInTheForm) {
    Form form(storedBook());
    // A copy from before any edit. The book stores plain texts, while the form works with quotes
    // that have ids, and the later steps use those ids to say which quote is meant.
    const QList<Quote> initial = form.presenter->allQuotes();
    ASSERT_EQ(initial.size(), 2);
    EXPECT_NE(initial[0].id(), initial[1].id());
    EXPECT_EQ(initial[0].associatedBook()->id, u"B-1"_qs);

    // Add opens the editor on a new quote of the book; a chosen quote goes with the book as edited so far.
    form.presenter->addQuoteDidTap();
    ASSERT_TRUE(form.coordinator->quote);
    EXPECT_TRUE(form.coordinator->quote->text().isEmpty());
    EXPECT_EQ(form.coordinator->quote->associatedBook()->id, u"B-1"_qs);
    // The new quote has an id of its own, so saving it cannot overwrite an existing one.
    EXPECT_NE(form.coordinator->quote->id(), initial[0].id());
    form.presenter->titleDidChange(u"Dune (1965)"_qs);
    form.presenter->quoteDidSelect(initial[1]);
    ASSERT_TRUE(form.coordinator->quote);
    EXPECT_EQ(form.coordinator->quote->id(), initial[1].id());
    EXPECT_EQ(form.coordinator->quote->associatedBook()->title, u"Dune (1965)"_qs);

    // An id the form does not know is added at the end, while the known id saved next replaces the
    // text in its place. The expected order is therefore the edited first quote, the untouched
    // second and the new one.
    form.presenter->didSaveQuote(Quote(u"new"_qs, u"I must not fear."_qs));
    Quote edited = initial[0];
    edited.setText(u"Fear is the little-death."_qs);
    form.presenter->didSaveQuote(edited);
    EXPECT_EQ(form.presenter->newBook().quoteList,
              (QList<QString>{u"Fear is the little-death."_qs, u"The spice must flow."_qs,
                              u"I must not fear."_qs}));
    EXPECT_EQ(form.view->quoteTexts(), form.presenter->newBook().quoteList);
    EXPECT_EQ(form.view->expanded, 2);

    // An emptied quote is deleted, never kept empty; a deleted one goes.
    Quote emptied = initial[1];
    emptied.setText(QString());
    form.presenter->didSaveQuote(emptied);
    form.presenter->didDeleteQuote(Quote(u"new"_qs, u"I must not fear."_qs));
    // A quote that is both unknown and empty adds nothing. Of the three quotes, the emptied and
    // the deleted one are gone by now, which leaves the edited first.
    form.presenter->didSaveQuote(Quote(u"other"_qs, QString()));
    EXPECT_EQ(form.presenter->newBook().quoteList, QList<QString>{u"Fear is the little-death."_qs});
    EXPECT_EQ(form.view->quoteTexts(), form.presenter->newBook().quoteList);

    form.presenter->saveDidTap();
    ASSERT_TRUE(form.waitForCall(u"didSave"_qs));
    // The quotes reach the store with the book's save; the quote edits above changed only the
    // form.
    EXPECT_EQ(form.library.stored(u"B-1"_qs)->quoteList, QList<QString>{u"Fear is the little-death."_qs});
}

TEST(BookInsertPresenter, WhatTheChildFlowsHandBackChangesTheBook) {
    // The language name and the release date are written in the default locale, so the expected
    // English texts need it fixed. It is global to the process and is put back at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Form form;
    const QStringList taps = {u"authors"_qs, u"categories"_qs, u"tags"_qs, u"series"_qs, u"language"_qs};
    form.presenter->authorsDidTap();
    form.presenter->categoriesDidTap();
    form.presenter->tagsDidTap();
    form.presenter->seriesDidTap();
    form.presenter->languageDidTap();
    // Each tap leads to its own child screen, once and in the order tapped.
    EXPECT_EQ(form.coordinator->calls, taps);

    form.presenter->didSelectAuthors({Author(u"A"_qs, u"Frank"_qs, u"Herbert"_qs)});
    form.presenter->didSelectCategories({Category(u"C"_qs, u"Fiction"_qs)});
    form.presenter->didSelectTags({Tag(u"T"_qs, u"Desert"_qs, 0)});
    form.presenter->didSelectSeries(Series(u"S"_qs, u"Dune"_qs));
    form.presenter->didSelectLanguage(Language(u"en"_qs));
    const Book& book = form.presenter->newBook();
    EXPECT_EQ(book.authorList.size(), 1);
    EXPECT_EQ(form.view->authors, book.authorList);
    EXPECT_EQ(form.view->categories, book.categoryList);
    EXPECT_EQ(form.view->tags, book.tagList);
    EXPECT_EQ(form.view->series, book.series);
    // The book keeps the language code, while the screen gets the readable name.
    EXPECT_EQ(book.language, u"en"_qs);
    EXPECT_EQ(form.view->language, u"English"_qs);
    form.presenter->seriesRemoveDidTap();
    form.presenter->languageRemoveDidTap();
    EXPECT_EQ(form.presenter->newBook().series, std::nullopt);
    EXPECT_EQ(form.presenter->newBook().language, std::nullopt);
    EXPECT_EQ(form.view->series, std::nullopt);
    EXPECT_EQ(form.view->language, std::nullopt);

    // Recognised text replaces the description, trimmed; text that trims to nothing changes nothing.
    form.presenter->descriptionDidChange(u"Mine"_qs);
    for (const QString& nothing : {QString(), u" \n\t"_qs})
        form.presenter->didRecognizeText(nothing);
    EXPECT_EQ(form.presenter->newBook().description, u"Mine"_qs);
    form.presenter->didRecognizeText(u"\nA desert planet.\n"_qs);
    EXPECT_EQ(form.presenter->newBook().description, u"A desert planet."_qs);
    EXPECT_EQ(form.view->description, u"A desert planet."_qs);

    // The catalogue's book takes the form's place; the quotes shown stay.
    form.presenter->didSaveQuote(Quote(u"q"_qs, u"Kept"_qs));
    // Starts from the form's current book, so what was entered so far comes back along with the
    // publisher and date added here.
    Book filled = form.presenter->newBook();
    filled.publisher = u"Ace"_qs;
    // Noon in UTC is still August 1 in zones from twelve hours behind to just under twelve ahead,
    // so a conversion to local time would rarely change the expected text.
    filled.releaseDate = QDateTime(QDate(1965, 8, 1), QTime(12, 0), QTimeZone::utc());
    form.presenter->didFillBook(filled);
    EXPECT_EQ(form.presenter->newBook().publisher, u"Ace"_qs);
    EXPECT_EQ(form.view->publisher, u"Ace"_qs);
    EXPECT_EQ(form.view->releaseText, u"August 1, 1965"_qs);
    EXPECT_EQ(form.presenter->allQuotes().size(), 1);
    QLocale::setDefault(QLocale::system());
}

TEST(BookInsertPresenter, ACoverIsStoredAtTheSizeOfTheCoverView) {
    Form form;
    // Opening the form may already have set a cover, so the later check compares with this count
    // and not with zero.
    const int coverUpdates = form.view->coverUpdates;
    form.presenter->imageDidTap();
    EXPECT_EQ(form.coordinator->calls, QStringList{u"image"_qs});
    // A tap opens the picture editor with no picture, since the book has none; a dropped picture
    // is passed on to it at full size.
    EXPECT_EQ(form.coordinator->image, std::nullopt);
    // Much taller than the cover, so that the height decides: the factor is the smaller of 100 /
    // 1000 and 150 / 3000, that is 0.05, which gives 50 x 150.
    QImage picture(1000, 3000, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    form.presenter->imageDidDrop(picture);
    EXPECT_EQ(form.coordinator->image->size(), picture.size());

    form.presenter->imageEditingDidFinish(picture);
    EXPECT_EQ(form.coordinator->calls.last(), u"finishImageEditing"_qs);
    ASSERT_TRUE(form.presenter->newBook().localImage());
    ASSERT_TRUE(form.view->cover);
    // The aspect ratio kept, fitted into the 100 x 150 cover.
    EXPECT_EQ(ImageHelpers::pointSize(*form.view->cover), QSizeF(50, 150));
    EXPECT_GT(form.view->coverUpdates, coverUpdates);
    // Naming the format makes decoding fail for data that is not a JPEG, so a picture that is not
    // null also proves how the cover was encoded.
    const QImage stored = QImage::fromData(*form.presenter->newBook().localImage(), "JPEG");
    EXPECT_FALSE(stored.isNull());

    // Cancelled: the editor ends, nothing changes. Without a screen a picture is not taken.
    form.presenter->imageEditingDidCancel();
    EXPECT_EQ(form.coordinator->calls.last(), u"finishImageEditing"_qs);
    form.presenter->detachView();
    // Taken after the screen is gone. The same call that ended the editor earlier must now add
    // nothing to the log.
    const auto calls = form.coordinator->calls.size();
    form.presenter->imageEditingDidFinish(picture);
    EXPECT_EQ(form.coordinator->calls.size(), calls);
}

TEST(BookInsertPresenter, AnAnswerForAGoneFormTouchesNothing) {
    Library library;
    auto coordinator = std::make_shared<FakeInserting>();
    auto view = std::make_shared<FakeBookForm>();
    auto presenter = std::make_shared<BookInsertPresenter>(library.store.books, nullptr, nullptr, coordinator,
                                                           std::nullopt);
    presenter->attach(view);
    presenter->titleDidChange(u"Gone"_qs);
    // Must be read now, because the presenter is destroyed before the store is searched.
    const QString id = presenter->newBook().id;
    presenter->saveDidTap();
    // Gives up the test's hold on the presenter while the save is still under way. The store's
    // answer must cope with the presenter being gone, and the write already begun must still be
    // completed.
    presenter.reset();
    // The book is written, but no one is told and nothing shows.
    ASSERT_TRUE(testsupport::waitUntil([&] { return library.stored(id).has_value(); }));
    // Runs an answer still waiting in the main queue, so the empty log below means that it was
    // dropped and not merely late.
    testsupport::drainMainQueue();
    EXPECT_TRUE(coordinator->calls.isEmpty());
}

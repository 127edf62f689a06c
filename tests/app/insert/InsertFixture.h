/*
 * Supplies the pieces in layers: Library owns the store, server and catalogue, App puts the real
 * factory over a Library, and FormFlow runs a coordinator and its screen over an App and a Host.
 * The fakes replace single collaborators instead: RefusingBookRepository fails a save, while the
 * form, flow and list fakes implement the production protocols and keep what they were given.
 * Members of the owning structs are declared in the order they depend on each other, so they are
 * destroyed in the reverse order.
 */
#pragma once
// Shared ground of the book form tests: a real library in a fresh group container, the catalogue in front
// of it pointed at a stand-in server on 127.0.0.1, and stand-ins for the form's screen, its flow and the
// pick list that record what the presenters ask of them.

#include "app/insert/BookDetailsViewProtocol.h"
#include "app/insert/BookInsertPresenter.h"
#include "app/insert/BookInsertViewController.h"
#include "app/insert/InsertCoordinator.h"
#include "app/insert/Inserting.h"
#include "app/shell/controls/SelectableListViewProtocol.h"
#include "app/shell/flow/Coordinator.h"
#include "app/shell/startup/AppRepositoryFactory.h"
#include "kit/persistence/PersistenceTestSupport.h"
#include "kit/remote/GoogleBooksBookRepository.h"
#include "platform/core/Localized.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/UrlSession.h"
#include "platform/ui/NavigationController.h"
#include "support/StubHttpServer.h"
#include "support/TestEnvironment.h"

#include <QStringList>
#include <QTimeZone>
#include <QWidget>
#include <thread>
#include <memory>
#include <optional>
#include <vector>

namespace inserttest {

using namespace shelvara;

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// A real library with the catalogue in front of it, as the application builds it.
struct Library {
    persistencetest::Library store = persistencetest::Library::open(true);
    testsupport::StubHttpServer server;
    std::shared_ptr<platform::UrlSession> session = std::make_shared<platform::UrlSession>();
    // Filled in by the constructor from the store, server and session above, so it has to stay
    // behind them.
    std::shared_ptr<GoogleBooksBookRepository> catalogue;

    Library();
    std::optional<Book> stored(const QString& id) const;
    // The "q" values of the catalogue requests, decoded, in order.
    QStringList queries() const;
};

// The application's factory over the test library, its catalogue at the stand-in server.
struct App {
    // The factory gets this store and this server's address, so a test can read here the requests
    // and books that the form caused through the factory.
    Library library;
    // The factory's environment takes this as a raw pointer. It has to live as long as the factory
    // and is therefore declared before it.
    std::unique_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<AppRepositoryFactory> factory;

    // session: the network session of the catalogues (the program's own when none).
    explicit App(std::shared_ptr<platform::UrlSession> session = nullptr);
    std::optional<Book> stored(const QString& id) const;
    void store(const Book& book);
};

// A flow's navigation controller shown in a window of its own.
struct Host {
    QWidget window;
    std::shared_ptr<platform::NavigationController> navigation;

    explicit Host(QSize size = QSize(820, 900));
    void show();
};

// Ends up with the children of a parent, as a tab's coordinator would.
class Parent : public BaseCoordinator {
public:
    Parent();
    // Does nothing: the flow under test is started directly, and this coordinator just holds it as
    // a child.
    void start() override {}
};

// A running form flow over the application's factory.
struct FormFlow {
    App app;
    Host host;
    std::shared_ptr<Parent> parent = std::make_shared<Parent>();
    std::shared_ptr<InsertCoordinator> coordinator;
    std::shared_ptr<BookInsertViewController> screen;

    explicit FormFlow(const std::optional<Book>& book = std::nullopt, bool storeFirst = false,
                      std::shared_ptr<platform::UrlSession> session = nullptr);
    ~FormFlow();
    // The cast is unchecked and both pointers are dereferenced as they are, so call this only with
    // a form on screen whose presenter is a BookInsertPresenter.
    BookInsertPresenter& presenter() const { return static_cast<BookInsertPresenter&>(*screen->presenter); }
};

// The library's repository, except that saving a book answers as told: an error, or false.
class RefusingBookRepository : public LocalBookRepository {
public:
    // Two ways for a save not to happen: error completes with a failure, no completes successfully
    // with the value false. A caller has to handle both.
    enum class Answer { error, no };
    // inner must not be null, since the forwarding methods use it without a check.
    RefusingBookRepository(std::shared_ptr<LocalBookRepository> inner, Answer answer)
        : m_inner(std::move(inner)), m_answer(answer) {}
    // Raised on the caller's thread before the answer is sent, and by the single-book insert
    // alone; inserting a list of books does not count.
    int inserts = 0;

    void insert(const Book&, bool, Completion<bool> completion) override {
        ++inserts;
        // Answered from another thread, as the store does.
        std::thread([answer = m_answer, completion] {
            if (answer == Answer::error)
                completion(platform::fail(platform::Error::generic(QStringLiteral("disk full"))));
            else
                completion(false);
        }).detach();
    }
    // This and the methods below go straight to the inner repository, so reads show what was
    // really stored and not the refused save.
    void fetch(BookListRequest request, Completion<QList<Book>> completion) override {
        m_inner->fetch(std::move(request), std::move(completion));
    }
    void fetchLite(BookListRequest request, Completion<QList<BookLite>> completion) override {
        m_inner->fetchLite(std::move(request), std::move(completion));
    }
    void add(BookState to, const Book& book, Completion<bool> completion) override {
        m_inner->add(to, book, std::move(completion));
    }
    // Not refused, although it shares its name with the insert above: a list of books is passed on
    // to be saved for real.
    void insert(const QList<Book>& books, Completion<ImportResponse> completion) override {
        m_inner->insert(books, std::move(completion));
    }
    void update(const Book& book, Completion<bool> completion) override { m_inner->update(book, std::move(completion)); }
    void update(const QList<Book>& books, Completion<bool> completion) override {
        m_inner->update(books, std::move(completion));
    }
    void remove(const Book& book, Completion<bool> completion) override { m_inner->remove(book, std::move(completion)); }
    void removeAll(Completion<bool> completion) override { m_inner->removeAll(std::move(completion)); }
    void set(const Book& book, ReadStatus readStatus, Completion<Book> completion) override {
        m_inner->set(book, readStatus, std::move(completion));
    }
    void set(const Book& book, std::optional<Progress> oldProgress, std::optional<Progress> newProgress,
             ReadStatus readStatus, Completion<std::pair<Book, std::optional<Progress>>> completion) override {
        m_inner->set(book, std::move(oldProgress), std::move(newProgress), readStatus, std::move(completion));
    }

private:
    std::shared_ptr<LocalBookRepository> m_inner;
    Answer m_answer;
};

// A volume of the stand-in catalogue.
struct Volume {
    // Strings left at their default stay empty, and volumes() then omits them, so {g1, Dune} is a
    // volume with an id and a title.
    Volume(QString id, QString title, QString isbn13 = {}, QString publisher = {}, QString description = {},
           QStringList authors = {})
        : id(std::move(id)), title(std::move(title)), isbn13(std::move(isbn13)), publisher(std::move(publisher)),
          description(std::move(description)), authors(std::move(authors)) {}
    QString id;
    QString title;
    QString isbn13;
    QString publisher;
    QString description;
    QStringList authors;
};
QByteArray volumes(const QList<Volume>& entries);

// Records what the presenter shows, call by call.
class FakeBookForm : public BookDetailsViewProtocol {
public:
    // Receives an entry from setPages alone, so its size is the number of times the page count was
    // set. The other setters overwrite their field.
    QStringList calls;
    // std::nullopt can mean that the setter was not called or that it was called to clear the
    // field.
    std::optional<QString> title;
    QList<Author> authors;
    QList<Category> categories;
    std::optional<QString> publisher;
    std::optional<QString> isbn;
    std::optional<QString> pages;
    std::optional<QString> releaseText;
    std::optional<QDateTime> releaseDate;
    std::optional<QString> description;
    std::optional<QString> comment;
    QList<Tag> tags;
    std::optional<Series> series;
    std::optional<QString> language;
    // Here std::nullopt means the setter has not been called, because it takes a plain bool. The
    // same goes for readStatus, rating and saveEnabled.
    std::optional<bool> fillVisible;
    int titleFocusRequests = 0;
    std::optional<ReadStatus> readStatus;
    std::optional<double> rating;
    QList<Quote> quotes;
    int expanded = 0;
    std::optional<bool> saveEnabled;
    std::optional<QImage> cover;
    // Tells a cover that was cleared from one that was never set, as both leave cover at
    // std::nullopt.
    int coverUpdates = 0;
    std::optional<QString> alertTitle;
    std::optional<QString> alertMessage;
    // Holds the actions of the latest alert with their handlers, so a test can answer it by
    // calling one.
    std::vector<platform::AlertAction> alertActions;

    QStringList quoteTexts() const;

    void tearDown() override {}
    void showAlert(const std::optional<QString>& title, const std::optional<QString>& message,
                   const std::vector<platform::AlertAction>& actions, platform::AlertStyle) override {
        alertTitle = title;
        alertMessage = message;
        alertActions = actions;
    }
    void setTitle(const std::optional<QString>& value) override { title = value; }
    void authorTagViews(const QList<Author>& value) override { authors = value; }
    void categoryTagViews(const QList<Category>& value) override { categories = value; }
    void setPublisher(const std::optional<QString>& value) override { publisher = value; }
    void setIsbn(const std::optional<QString>& value) override { isbn = value; }
    void setPages(const std::optional<QString>& value) override {
        calls << u"pages"_qs;
        pages = value;
    }
    void setReleaseDate(const std::optional<QString>& text, const std::optional<QDateTime>& date) override {
        releaseText = text;
        releaseDate = date;
    }
    void setDescription(const std::optional<QString>& value) override { description = value; }
    void setPersonalComment(const std::optional<QString>& value) override { comment = value; }
    void setTags(const QList<Tag>& value) override { tags = value; }
    void setSeries(const std::optional<Series>& value) override { series = value; }
    void setLanguage(const std::optional<QString>& value) override { language = value; }
    void setFillButtonVisible(bool visible) override { fillVisible = visible; }
    void focusTitle() override { ++titleFocusRequests; }
    // The two dates are not recorded; just the status can be checked here.
    void setReadStatus(ReadStatus value, const std::optional<QDateTime>&,
                       const std::optional<QDateTime>&) override {
        readStatus = value;
    }
    void setRating(double value) override { rating = value; }
    void setQuotes(const QList<Quote>& value) override { quotes = value; }
    void expandQuotes() override { ++expanded; }
    void setSaveEnabled(bool enabled) override { saveEnabled = enabled; }
    void setCoverImage(const std::optional<QImage>& image) override {
        cover = image;
        ++coverUpdates;
    }
    // Fixed numbers, as no widget is laid out: the bounds are the frame's 100 by 150 size moved to
    // the origin.
    QRectF coverFrame() const override { return QRectF(20, 20, 100, 150); }
    QRectF coverBounds() const override { return QRectF(0, 0, 100, 150); }
};

// Records every flow the form asks for, with the delegate it was given.
class FakeInserting : public Inserting {
public:
    // One word for each request, in order. Comparing the whole list also proves that nothing else
    // was asked for.
    QStringList calls;
    std::optional<Quote> quote;
    std::optional<QImage> image;
    std::optional<Book> fillBook;
    std::optional<Book> saved;
    // Weak, so the fake does not keep the delegate alive. Lock it before use; that gives null once
    // the delegate is gone.
    std::weak_ptr<BookFillInfoListPresenterDelegate> fillDelegate;
    std::weak_ptr<SelectBookLanguagePresenterDelegate> languageDelegate;
    std::weak_ptr<QuoteCoordinatorDelegate> quoteDelegate;

    // For this flow, as for categories, tags and series, the request alone is recorded; the values
    // and the delegate are ignored.
    void showAuthorAdding(const QList<Author>&, const std::shared_ptr<AuthorAddingCoordinatorDelegate>&) override {
        calls << u"authors"_qs;
    }
    void showCategoryAdding(const QList<Category>&,
                            const std::shared_ptr<CategoryAddingCoordinatorDelegate>&) override {
        calls << u"categories"_qs;
    }
    void showTagging(const QList<Tag>&, const std::shared_ptr<TaggingCoordinatorDelegate>&) override {
        calls << u"tags"_qs;
    }
    void showSeriesAdding(const std::optional<Series>&,
                          const std::shared_ptr<SeriesAddingCoordinatorDelegate>&) override {
        calls << u"series"_qs;
    }
    void showQuote(const std::optional<Quote>& value, const std::shared_ptr<QuoteCoordinatorDelegate>& delegate) override {
        calls << u"quote"_qs;
        quote = value;
        quoteDelegate = delegate;
    }
    void showImageEditing(const std::optional<QImage>& value,
                          const std::shared_ptr<ImageEditingCoordinatorDelegate>&) override {
        calls << u"image"_qs;
        image = value;
    }
    void showTextRecognition(const std::shared_ptr<ImageRecognizingCoordinatorDelegate>&) override {
        calls << u"recognition"_qs;
    }
    void showFillInfoList(const Book& book,
                          const std::shared_ptr<BookFillInfoListPresenterDelegate>& delegate) override {
        calls << u"fill"_qs;
        fillBook = book;
        fillDelegate = delegate;
    }
    void showLanguageSelection(const std::shared_ptr<SelectBookLanguagePresenterDelegate>& delegate) override {
        calls << u"language"_qs;
        languageDelegate = delegate;
    }
    void finishImageEditing() override { calls << u"finishImageEditing"_qs; }
    void dismissPresented() override { calls << u"dismissPresented"_qs; }
    void didSave(const Book& book) override {
        calls << u"didSave"_qs;
        saved = book;
    }
    // Whether the flow has a listener that takes a book found deleted.
    bool listens = true;
    // Recorded whatever the answer. Set listens to false to play a flow in which nobody takes the
    // deleted book.
    bool didFindBookDeleted() override {
        calls << u"didFindBookDeleted"_qs;
        return listens;
    }
    void finish() override { calls << u"finish"_qs; }
};

// A pick list without widgets. Each reload replaces the sections, so rows(), titles() and codes()
// describe the latest one; titles() and codes() walk the same rows, so equal indexes belong
// together.
class FakeSelectableListView : public SelectableListViewProtocol {
public:
    std::vector<SelectableItemSectionViewModel> sections;
    QString title;
    bool closeShown = false;

    std::vector<SelectableItem> rows() const;
    QStringList titles() const;
    QStringList codes() const;

    void tearDown() override {}
    void setIsSearchable(bool) override {}
    void setMultipleSelection(bool) override {}
    void reload(const std::vector<SelectableItemSectionViewModel>& value, bool) override { sections = value; }
    void setTitle(const QString& value) override { title = value; }
    void setSelectButtonHidden(bool) override {}
    void showCloseButton(bool show) override { closeShown = show; }
};

} // namespace inserttest

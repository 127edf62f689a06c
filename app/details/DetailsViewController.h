#pragma once
// The screen of one book: a large cover over a blurred copy of itself and, scrolling up over it, a card
// with the title, authors, categories, rating, tags and series, the library and wishlist buttons, the
// reading-progress ring with its editor, the other books of the series, year, language and pages, the
// description, publisher and ISBN, quotes, the loan, the personal comment and the outside links. The cover
// shrinks from 300 to 150 points as the card scrolls up; once the state buttons are scrolled away, compact
// library and wishlist buttons join the bar.
//
// Each part of the card is a panel of its own (Details*Panel, DetailsInfoRow, DetailsStateButtons,
// DetailsLinksRow, DetailsCoverView behind the card); the screen stacks them, hands each the values the
// presenter formatted and turns their taps into the presenter's actions. It holds no book. It owns its
// presenter (set before the view loads) and drops it in tearDown().

#include "app/details/DetailsCommentPanel.h"
#include "app/details/DetailsCoverView.h"
#include "app/details/DetailsHeaderPanel.h"
#include "app/details/DetailsInfoRow.h"
#include "app/details/DetailsLinksRow.h"
#include "app/details/DetailsLoanPanel.h"
#include "app/details/DetailsProgressPanel.h"
#include "app/details/DetailsSeriesStripPanel.h"
#include "app/details/DetailsStateButtons.h"
#include "app/details/DetailsTextPanel.h"
#include "app/details/EditProgressViewDelegate.h"
#include "app/details/NewBookDetailsPresenterProtocol.h"
#include "app/details/NewBookDetailsViewProtocol.h"
#include "app/shell/controls/BubbleListViewDelegate.h"
#include "app/shell/controls/PlaceholderTextView.h"
#include "app/shell/controls/TagListView.h"
#include "app/shell/flow/AdjustableKeyboardProtocol.h"
#include "platform/ui/ViewController.h"

#include <QMenu>
#include <QPointer>
#include <memory>

class QLabel;
class QScrollArea;
class QToolButton;

namespace shelvara {

class BookStateButton;
class BooksHorizontalListView;
class BubbleListView;
class EditProgressView;
class HapticFeedbackService;
class LinkButton;
class LoadingImageView;
class PlainCircularProgressBar;
class RoundedPanel;
class StarView;

class DetailsViewController : public platform::ViewController,
                              public NewBookDetailsViewProtocol,
                              public EditProgressViewDelegate,
                              public BubbleListViewDelegate,
                              public AdjustableKeyboardProtocol {
    Q_OBJECT
public:
    using BarItem = std::shared_ptr<platform::BarButtonItem>;
    static constexpr double coverHeight = 300;
    static constexpr int cardMinimumTop = 242;
    static constexpr int coverTop = DetailsCoverView::coverTop;
    static constexpr int seriesStripHeight = DetailsSeriesStripPanel::stripHeight;

    DetailsViewController();
    ~DetailsViewController() override;

    std::shared_ptr<NewBookDetailsPresenterProtocol> presenter;

    // The cover's share of its resting height for a vertical scroll offset: 1 at rest, down to 0.5 after
    // 150 points, above 1 when pulled down.
    static double coverFactor(double offsetY);
    // The card's distance from the top: a quarter of the screen's height, at least 242 points.
    static int cardTopDistance(int rootHeight);

    // Parts, for the screen's collaborators and tests.
    QScrollArea* scrollArea() const { return m_scrollView; }
    QWidget* bottomContainerView() const { return m_bottomContainerView; }
    LoadingImageView* loadingImageView() const { return m_coverView->loadingImageView(); }
    QLabel* backgroundImageView() const { return m_coverView->backgroundImageView(); }
    double coverHeightConstant() const { return m_coverHeight; }
    QLabel* titleTextView() const { return m_header->titleTextView(); }
    QLabel* authorsTextView() const { return m_header->authorsTextView(); }
    QLabel* categoriesTextView() const { return m_header->categoriesTextView(); }
    StarView* starView() const { return m_header->starView(); }
    TagListView* tagListView() const { return m_header->tagListView(); }
    TagListView* seriesListView() const { return m_header->seriesListView(); }
    BookStateButton* bookButton() const { return m_stateButtons->bookButton(); }
    BookStateButton* bookmarkButton() const { return m_stateButtons->bookmarkButton(); }
    QWidget* personalCommentContainerView() const { return m_comment; }
    PlaceholderTextView* personalCommentTextView() const { return m_comment->personalCommentTextView(); }
    QWidget* progressContainerView() const { return m_progress; }
    PlainCircularProgressBar* progressView() const { return m_progress->progressView(); }
    QLabel* progressLabel() const { return m_progress->progressLabel(); }
    EditProgressView* editProgressView() const { return m_editProgressView; }
    QWidget* seriesListContainerView() const { return m_seriesStrip; }
    BooksHorizontalListView* seriesBookListView() const { return m_seriesStrip->seriesBookListView(); }
    QWidget* infoStackView() const { return m_info; }
    QWidget* yearContainerView() const { return m_info->yearContainerView(); }
    QWidget* languageContainerView() const { return m_info->languageContainerView(); }
    QWidget* pagesContainerView() const { return m_info->pagesContainerView(); }
    QLabel* yearLabel() const { return m_info->yearLabel(); }
    QLabel* languageLabel() const { return m_info->languageLabel(); }
    QLabel* pagesLabel() const { return m_info->pagesLabel(); }
    QWidget* descriptionContainerView() const { return m_description; }
    QLabel* descriptionTextView() const { return m_description->textView(); }
    QWidget* publisherContainerView() const { return m_publisher; }
    QLabel* publisherTextView() const { return m_publisher->textView(); }
    QWidget* isbnContainerView() const { return m_isbn; }
    QLabel* isbnTextView() const { return m_isbn->textView(); }
    QWidget* lendContainerView() const { return m_loan; }
    QLabel* lendLabel() const { return m_loan->lendLabel(); }
    QToolButton* lendButton() const { return m_loan->lendButton(); }
    BubbleListView* quotesListView() const { return m_quotesListView; }
    LinkButton* googleBookButton() const { return m_links->googleBookButton(); }
    LinkButton* goodreadsButton() const { return m_links->goodreadsButton(); }
    LinkButton* amazonButton() const { return m_links->amazonButton(); }
    BarItem dismissBarButtonItem() const { return m_dismissBarButtonItem; }
    BarItem editBarButtonItem() const { return m_editBarButtonItem; }
    BarItem shareBarButtonItem() const { return m_shareBarButtonItem; }
    BarItem bookBarButtonItem() const { return m_bookBarButtonItem; }
    BarItem bookmarkBarButtonItem() const { return m_bookmarkBarButtonItem; }
    BookState bookState() const { return m_bookState; }
    // The share menu last opened, while it is open.
    QMenu* shareMenu() const { return m_shareMenu.data(); }
    HapticFeedbackService& feedbackService() const { return *m_feedbackService; }

    // NewBookDetailsViewProtocol
    QSizeF coverSize() const override;
    QRectF coverBounds() const override;
    EditProgressViewProtocol& editProgressContainerView() override;
    void setImage(const std::optional<QImage>& image) override;
    void setRating(double rating) override;
    void setLanguage(const std::optional<QString>& language) override;
    void setTitle(const std::optional<QString>& title) override;
    void setAuthors(const std::optional<QString>& authors) override;
    void setCategories(const std::optional<QString>& categories) override;
    void setPublisher(const std::optional<QString>& publisher) override;
    void setIsbn(const std::optional<QString>& isbn) override;
    void setDescription(const std::optional<QString>& description) override;
    void setBookState(BookState state) override;
    void setPersonalComment(const std::optional<QString>& comment) override;
    void setTags(const QList<Tag>& tags) override;
    void setSeries(const std::optional<Series>& series, const QList<Book>& books) override;
    void setQuotes(const QList<Quote>& quotes) override;
    void expandQuotes() override;
    void setAmazonButtonHidden(bool hidden) override;
    void setGoogleBookButtonHidden(bool hidden) override;
    void setGoodreadsButtonHidden(bool hidden) override;
    void setLoan(const std::optional<QString>& loan) override;
    void setPages(const std::optional<QString>& pages) override;
    void setYear(const std::optional<QString>& year) override;
    void setEditButtonVisible(bool visible) override;
    void setDismissButton(DetailsDismissButtonMode mode) override;
    void setProgress(double fraction) override;
    void presentShareSheet(const ShareItems& items) override;
    // MainViewProtocol
    void tearDown() override;

    // EditProgressViewDelegate
    void didChangeReadStatus(ReadStatus status) override;
    void didChangeCurrentPage(qint64 page) override;
    void didChangeStartDate(const std::optional<QDateTime>& date) override;
    void didChangeFinishDate(const std::optional<QDateTime>& date) override;
    // BubbleListViewDelegate
    void addDidTap(BubbleListView& view) override;
    void bubbleDidSelect(BubbleListView& view, const Quote& quote) override;
    // AdjustableKeyboardProtocol
    QAbstractScrollArea* scrollView() const override;
    QMargins contentInset() const override { return m_contentInset; }
    void setContentInset(const QMargins& inset) override { m_contentInset = inset; }

    // Actions.
    void libraryAction();
    void wishlistAction();
    void dismissDidTap();
    void editIconDidTap();
    void shareIconDidTap();
    void loanDidTap();
    void googleBookDidTap();
    void goodreadsDidTap();
    void amazonDidTap();
    // A tap on the reading-progress panel: the page-count prompt for a book without one, else the editor
    // opens or closes.
    void progressDidTap();
    // The page-count prompt's "Save": a whole number of at least 1 goes to the presenter.
    void pageCountPromptDidSave(const QString& text);
    // The card was scrolled to the vertical offset.
    void scrollViewDidScroll(int offsetY);
    void updateStateBarButtons();
    // Copies the shared text (and picture) to the clipboard; saves the picture to a file the user picks.
    void copyShareItems(const ShareItems& items);
    void saveShareImage(const ShareItems& items, const QString& path);
    // A file name for the cover of a book with that title: its letters and digits, spaces between them.
    static QString shareImageFileName(const QString& title);

    std::vector<platform::KeyCommand> keyCommands() const override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewDidResize(const QSize& oldSize, const QSize& newSize) override;

private:
    QWidget* makeCard(QWidget* content);
    void connectPanels();
    void setupBarItems();
    void layoutHeader();
    void toggleEditor();
    template <class T> std::shared_ptr<T> self();

    QWidget* m_root = nullptr;
    DetailsCoverView* m_coverView = nullptr;
    QScrollArea* m_scrollView = nullptr;
    QWidget* m_topSpacer = nullptr;
    RoundedPanel* m_bottomContainerView = nullptr;
    double m_coverHeight = coverHeight;
    int m_cardTop = cardMinimumTop;

    DetailsHeaderPanel* m_header = nullptr;
    DetailsStateButtons* m_stateButtons = nullptr;
    DetailsProgressPanel* m_progress = nullptr;
    EditProgressView* m_editProgressView = nullptr;
    DetailsSeriesStripPanel* m_seriesStrip = nullptr;
    DetailsInfoRow* m_info = nullptr;
    DetailsTextPanel* m_description = nullptr;
    DetailsTextPanel* m_publisher = nullptr;
    DetailsTextPanel* m_isbn = nullptr;
    BubbleListView* m_quotesListView = nullptr;
    DetailsLoanPanel* m_loan = nullptr;
    DetailsCommentPanel* m_comment = nullptr;
    DetailsLinksRow* m_links = nullptr;

    BarItem m_dismissBarButtonItem;
    BarItem m_editBarButtonItem;
    BarItem m_shareBarButtonItem;
    BarItem m_bookBarButtonItem;
    BarItem m_bookmarkBarButtonItem;
    BookState m_bookState = BookState::none;
    QMargins m_contentInset;
    std::unique_ptr<HapticFeedbackService> m_feedbackService;
    QPointer<QMenu> m_shareMenu;
};

} // namespace shelvara

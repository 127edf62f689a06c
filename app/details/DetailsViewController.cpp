/*
 * Builds and runs the book details screen: a cover behind a scroll area whose card of panels
 * slides over it. Data comes in through the setters, most of which pass the value on to a panel.
 * Taps go the other way, from panel signals, bar items, key commands and delegate calls to the
 * presenter. m_bookState, m_cardTop and m_coverHeight are kept between calls, since scrolling and
 * resizing need them again. The view has to be loaded before values reach the panels, and
 * tearDown() ends the exchange by letting the presenter go.
 */
#include "app/details/DetailsViewController.h"

#include "app/details/BookStateButton.h"
#include "app/details/EditProgressView.h"
#include "app/shell/controls/BubbleListView.h"
#include "app/shell/controls/LinkButton.h"
#include "app/shell/controls/RoundedPanel.h"
#include "app/shell/controls/ViewHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "kit/model/Icons.h"
#include "kit/model/Preferences.h"
#include "kit/model/TextHelpers.h"
#include "kit/services/HapticFeedbackService.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(DetailsViewController, AppStoryboard::details)

namespace {

// The card starts below the resting cover: the cover's height and its margins above the card's distance.
constexpr int cardBelowCover = DetailsViewController::coverTop + int(DetailsViewController::coverHeight) +
                               12 - DetailsViewController::cardMinimumTop;

QString screenText(const char* key) {
    return DetailsSectionPanel::text(key);
}

bool isEmpty(const std::optional<QString>& value) {
    return !value || value->isEmpty();
}

} // namespace

DetailsViewController::DetailsViewController()
    : m_feedbackService(std::make_unique<HapticFeedbackService>(Preferences().hapticFeedbackEnabled())) {}

DetailsViewController::~DetailsViewController() = default;

// Gives the screen as a shared pointer to T, its own class or a protocol it implements. The result
// is null while no shared_ptr owns the screen, as in its constructor, so delegates and callbacks
// cannot be wired there.
template <class T> std::shared_ptr<T> DetailsViewController::self() {
    return std::dynamic_pointer_cast<T>(weak_from_this().lock());
}

// The share of its full height that the cover keeps at a scroll offset. It falls evenly from 1 at
// the top and stops at 0.5: an offset of a quarter of coverHeight gives 1 - 0.25 = 0.75, while
// three quarters would give 0.25 and is raised to 0.5.
double DetailsViewController::coverFactor(double offsetY) {
    return std::max(0.5, 1 - std::min(1.0, offsetY / coverHeight));
}

// A quarter of the root's height, but at least cardMinimumTop. layoutHeader() adds cardBelowCover
// to it: when the minimum wins, cardMinimumTop cancels out and the card starts at coverTop +
// coverHeight + 12, just below the resting cover. With a taller root it starts lower.
int DetailsViewController::cardTopDistance(int rootHeight) {
    return std::max(rootHeight / 4, cardMinimumTop);
}

// Building the screen
// -----------------------------------------------------------------------------------------------------------

QWidget* DetailsViewController::loadView() {
    m_root = new QWidget;
    m_root->setObjectName(QStringLiteral("detailsView"));
    m_root->setAutoFillBackground(true);
    m_coverView = new DetailsCoverView(m_root);

    m_scrollView = new QScrollArea(m_root);
    m_scrollView->setObjectName(QStringLiteral("scrollView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setWidgetResizable(true);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An unfilled viewport, together with the unfilled content, lets the cover behind show through
    // above the card.
    m_scrollView->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    // The clear space over the card, through which the cover shows.
    m_topSpacer = new QWidget(content);
    // Only a first value; layoutHeader() sets the real height once the size of the root is known.
    m_topSpacer->setFixedHeight(m_cardTop);
    contentLayout->addWidget(m_topSpacer);
    contentLayout->addWidget(makeCard(content), 1);
    m_scrollView->setWidget(content);
    content->setAutoFillBackground(false); // the scroll area fills the widgets it is given

    // Cover and scroll area are siblings, so the stacking order decides that the card slides over
    // the cover and that the wheel scrolls above it too.
    m_scrollView->raise();
    return m_root;
}

// The card: its panels one under the other, in the order they are read.
QWidget* DetailsViewController::makeCard(QWidget* content) {
    m_bottomContainerView = new RoundedPanel(16, true, content);
    m_bottomContainerView->setObjectName(QStringLiteral("bottomContainerView"));
    m_bottomContainerView->setFillColor(QApplication::palette().color(QPalette::Window));
    auto* card = new QVBoxLayout(m_bottomContainerView);
    card->setContentsMargins(20, 24, 20, 24);
    card->setSpacing(16);

    m_header = new DetailsHeaderPanel(m_bottomContainerView);
    card->addWidget(m_header);
    m_stateButtons = new DetailsStateButtons(m_bottomContainerView);
    card->addWidget(m_stateButtons);
    m_progress = new DetailsProgressPanel(m_bottomContainerView);
    card->addWidget(m_progress);
    m_editProgressView = new EditProgressView(m_bottomContainerView);
    ViewHelpers::addRaisedShadow(m_editProgressView, 16);
    m_editProgressView->hide();
    card->addWidget(m_editProgressView);
    m_seriesStrip = new DetailsSeriesStripPanel(m_bottomContainerView);
    card->addWidget(m_seriesStrip);
    m_info = new DetailsInfoRow(m_bottomContainerView);
    card->addWidget(m_info);
    m_description = new DetailsTextPanel(screenText("Description"), m_bottomContainerView);
    card->addWidget(m_description);
    m_publisher = new DetailsTextPanel(screenText("Publisher"), m_bottomContainerView);
    card->addWidget(m_publisher);
    m_isbn = new DetailsTextPanel(screenText("Isbn"), m_bottomContainerView);
    card->addWidget(m_isbn);
    m_quotesListView = new BubbleListView(m_bottomContainerView);
    m_quotesListView->setText(screenText("Quotes"));
    ViewHelpers::addCardShadow(m_quotesListView, 16);
    m_quotesListView->hide();
    card->addWidget(m_quotesListView);
    m_loan = new DetailsLoanPanel(m_bottomContainerView);
    card->addWidget(m_loan);
    m_comment = new DetailsCommentPanel(m_bottomContainerView);
    card->addWidget(m_comment);
    m_links = new DetailsLinksRow(m_bottomContainerView);
    card->addWidget(m_links);
    // Takes the spare height when the card is taller than its panels, so these stay together at
    // the top.
    card->addStretch(1);
    return m_bottomContainerView;
}

// Wires the finished widgets and attaches the presenter last. The order matters: setupBarItems()
// replaces all the right bar items, so after the attachment it would throw out an edit button the
// presenter had already added. layoutHeader() gives the cover and the scroll area a geometry
// before the first resize.
void DetailsViewController::viewDidLoad() {
    navigationItem().setTitle(QString());
    connect(m_scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { scrollViewDidScroll(value); });
    connectPanels();
    setupBarItems();
    layoutHeader();
    registerForKeyboardNotifications();
    if (presenter)
        if (auto screen = self<NewBookDetailsViewProtocol>())
            presenter->attach(screen);
}

// Every tap on a panel becomes an action of the screen.
void DetailsViewController::connectPanels() {
    // These connections name the screen as receiver, so Qt drops them when it is destroyed and the
    // lambdas can hold a plain this.
    connect(m_header, &DetailsHeaderPanel::tagsTapped, this, [this] {
        if (presenter)
            presenter->showTags();
    });
    connect(m_header, &DetailsHeaderPanel::seriesTapped, this, [this] {
        if (presenter)
            presenter->showSeries();
    });
    connect(bookButton(), &QPushButton::clicked, this, [this] { libraryAction(); });
    connect(bookmarkButton(), &QPushButton::clicked, this, [this] { wishlistAction(); });
    connect(m_progress, &DetailsProgressPanel::tapped, this, [this] { progressDidTap(); });
    m_editProgressView->setDelegate(self<EditProgressViewDelegate>());
    connect(m_seriesStrip, &DetailsSeriesStripPanel::bookSelected, this, [this](const Book& book) {
        if (presenter)
            presenter->showSeriesBook(book);
    });
    m_quotesListView->setDelegate(self<BubbleListViewDelegate>());
    connect(lendButton(), &QToolButton::clicked, this, [this] { loanDidTap(); });
    connect(m_comment, &DetailsCommentPanel::commentChanged, this,
            [this](const std::optional<QString>& text) {
                if (presenter)
                    presenter->personalCommentDidChange(text);
            });
    connect(googleBookButton(), &QPushButton::clicked, this, [this] { googleBookDidTap(); });
    connect(goodreadsButton(), &QPushButton::clicked, this, [this] { goodreadsDidTap(); });
    connect(amazonButton(), &QPushButton::clicked, this, [this] { amazonDidTap(); });
}

void DetailsViewController::setupBarItems() {
    // The screen holds the bar item and the item holds this closure, so a strong pointer in it
    // would keep the screen alive. The other bar items capture a weak pointer for the same reason.
    std::weak_ptr<DetailsViewController> weak = self<DetailsViewController>();
    m_shareBarButtonItem = platform::BarButtonItem::withImage(
        Icons::icon(QStringLiteral("square.and.arrow.up")), platform::BarButtonItem::Style::plain, [weak] {
            if (auto screen = weak.lock())
                screen->shareIconDidTap();
        });
    m_shareBarButtonItem->setToolTip(screenText("Share"));
    navigationItem().setRightBarButtonItems({m_shareBarButtonItem});
}

// Layout and scrolling
// -----------------------------------------------------------------------------------------------------------

void DetailsViewController::viewDidResize(const QSize&, const QSize&) {
    layoutHeader();
}

// Places everything that depends on the size of the root. The cover gets the current
// m_coverHeight, not the full one, so a resize in the middle of scrolling keeps it at its shrunken
// height. Without a root there is nothing to place yet.
void DetailsViewController::layoutHeader() {
    if (!m_root)
        return;
    const QSize size = m_root->size();
    const int cardTop = cardTopDistance(size.height()) + cardBelowCover;
    if (cardTop != m_cardTop) {
        m_cardTop = cardTop;
        m_topSpacer->setFixedHeight(cardTop);
    }
    m_coverView->layout(size, m_cardTop, m_coverHeight);
    m_scrollView->setGeometry(0, 0, size.width(), size.height());
}

void DetailsViewController::scrollViewDidScroll(int offsetY) {
    const double target = coverFactor(offsetY) * coverHeight;
    // From an offset of half of coverHeight on, the target stays the same, so further scrolling
    // starts no new animation. Comparing the doubles exactly works because the limit of 0.5 yields
    // the very same value each time.
    if (target != m_coverHeight) {
        m_coverHeight = target;
        m_coverView->animateCoverHeight(target);
    }
    updateStateBarButtons();
}

// Adds compact wishlist and library buttons to the right bar items while the real ones are
// scrolled out of view, and takes them out again afterwards. Runs on each scroll change and from
// setBookState(). The list of items is changed only when the pair has to come or go, and otherwise
// the icons are renewed at most, so repeated calls never add a second pair.
void DetailsViewController::updateStateBarButtons() {
    if (!m_scrollView)
        return;
    const int offset = m_scrollView->verticalScrollBar()->value();
    // The state buttons are out of view once the card has scrolled past their lower edge.
    const QWidget* content = m_scrollView->widget();
    // The offset and this edge are both measured in the scrolled content, spacer included, so they
    // compare directly. With the lower edge at 700, an offset of 700 still counts as in view and
    // 701 does not.
    const int limit = m_stateButtons->mapTo(content, QPoint(0, m_stateButtons->height())).y();
    auto items = navigationItem().rightBarButtonItems();
    const auto isCompact = [this](const BarItem& item) {
        return item && (item == m_bookBarButtonItem || item == m_bookmarkBarButtonItem);
    };
    const bool shown = std::any_of(items.begin(), items.end(), isCompact);
    if (offset <= limit) {
        if (shown) {
            // isCompact compares with the two members, so they are reset only after the items are
            // erased.
            items.erase(std::remove_if(items.begin(), items.end(), isCompact), items.end());
            navigationItem().setRightBarButtonItems(items);
            m_bookBarButtonItem.reset();
            m_bookmarkBarButtonItem.reset();
        }
        return;
    }
    const QIcon library =
        Icons::icon(m_bookState == BookState::library ? QStringLiteral("book.fill") : QStringLiteral("book"),
                    DetailsStateButtons::libraryColour());
    const QIcon wishlist = Icons::icon(m_bookState == BookState::wishlist ? QStringLiteral("bookmark.fill")
                                                                          : QStringLiteral("bookmark"),
                                       DetailsStateButtons::wishlistColour());
    if (shown) {
        if (m_bookBarButtonItem)
            m_bookBarButtonItem->setImage(library);
        if (m_bookmarkBarButtonItem)
            m_bookmarkBarButtonItem->setImage(wishlist);
        return;
    }
    std::weak_ptr<DetailsViewController> weak = self<DetailsViewController>();
    m_bookBarButtonItem =
        platform::BarButtonItem::withImage(library, platform::BarButtonItem::Style::plain, [weak] {
            if (auto screen = weak.lock())
                screen->libraryAction();
        });
    m_bookBarButtonItem->setToolTip(screenText("Library"));
    m_bookmarkBarButtonItem =
        platform::BarButtonItem::withImage(wishlist, platform::BarButtonItem::Style::plain, [weak] {
            if (auto screen = weak.lock())
                screen->wishlistAction();
        });
    m_bookmarkBarButtonItem->setToolTip(screenText("Wishlist"));
    // Both go to the end of the list, behind share, while setEditButtonVisible() puts its button
    // at the front: edit, share, wishlist, library.
    items.push_back(m_bookmarkBarButtonItem);
    items.push_back(m_bookBarButtonItem);
    navigationItem().setRightBarButtonItems(items);
}

QAbstractScrollArea* DetailsViewController::scrollView() const {
    return m_scrollView;
}

// What the presenter shows
// -----------------------------------------------------------------------------------------------------------

QSizeF DetailsViewController::coverSize() const {
    // Two to three: a height of 150 would give a width of 100. Scrolling does not change this
    // size.
    return QSizeF(coverHeight * 2 / 3, coverHeight);
}

QRectF DetailsViewController::coverBounds() const {
    return QRectF(QPointF(0, 0), coverSize());
}

EditProgressViewProtocol& DetailsViewController::editProgressContainerView() {
    loadViewIfNeeded();
    return *m_editProgressView;
}

// This and the other setters that pass a value to a panel do not load the view themselves: the
// panels are made in loadView(), so it must have run before.
void DetailsViewController::setImage(const std::optional<QImage>& image) {
    m_coverView->setImage(image);
}

void DetailsViewController::setRating(double rating) {
    m_header->setRating(rating);
}

void DetailsViewController::setTitle(const std::optional<QString>& title) {
    m_header->setTitle(title);
}

void DetailsViewController::setAuthors(const std::optional<QString>& authors) {
    m_header->setAuthors(authors);
}

void DetailsViewController::setCategories(const std::optional<QString>& categories) {
    m_header->setCategories(categories);
}

void DetailsViewController::setYear(const std::optional<QString>& year) {
    m_info->setYear(year);
}

void DetailsViewController::setLanguage(const std::optional<QString>& language) {
    m_info->setLanguage(language);
}

void DetailsViewController::setPages(const std::optional<QString>& pages) {
    m_info->setPages(pages);
}

void DetailsViewController::setPublisher(const std::optional<QString>& publisher) {
    m_publisher->setValue(publisher);
}

void DetailsViewController::setIsbn(const std::optional<QString>& isbn) {
    m_isbn->setValue(isbn);
}

void DetailsViewController::setDescription(const std::optional<QString>& description) {
    // An HTML description is shown as its text; the conversion loads nothing.
    QString shown;
    // Only converted HTML is trimmed; plain text is passed on as it came. An absent or empty
    // description clears the text and hides the card.
    if (!isEmpty(description))
        shown = TextHelpers::isHtml(*description) ? TextHelpers::htmlToString(*description).trimmed()
                                                  : *description;
    m_description->setText(shown, !isEmpty(description));
}

void DetailsViewController::setPersonalComment(const std::optional<QString>& comment) {
    m_comment->setComment(comment);
}

void DetailsViewController::setTags(const QList<Tag>& tags) {
    m_header->setTags(tags);
}

void DetailsViewController::setSeries(const std::optional<Series>& series, const QList<Book>& books) {
    m_header->setSeries(series);
    // Without a series there are no other books of it to show either.
    m_seriesStrip->setBooks(series ? books : QList<Book>());
}

void DetailsViewController::setQuotes(const QList<Quote>& quotes) {
    m_quotesListView->update(quotes);
}

// Switches the list to expanded and then feeds it the items it already holds. Nothing is fed when
// these are absent or empty.
void DetailsViewController::expandQuotes() {
    m_quotesListView->setExpanded(true);
    if (const auto& items = m_quotesListView->allItems(); items && !items->isEmpty())
        m_quotesListView->update(*items);
}

void DetailsViewController::setAmazonButtonHidden(bool hidden) {
    amazonButton()->setHidden(hidden);
}

void DetailsViewController::setGoogleBookButtonHidden(bool hidden) {
    googleBookButton()->setHidden(hidden);
}

void DetailsViewController::setGoodreadsButtonHidden(bool hidden) {
    goodreadsButton()->setHidden(hidden);
}

void DetailsViewController::setLoan(const std::optional<QString>& loan) {
    m_loan->setLoan(loan);
}

void DetailsViewController::setProgress(double fraction) {
    m_progress->setProgress(fraction);
}

void DetailsViewController::setBookState(BookState state) {
    // Has to come first: updateStateBarButtons() picks the filled or plain icons by m_bookState.
    m_bookState = state;
    m_stateButtons->setBookState(state);
    updateStateBarButtons();
    // The personal comment, the quotes and the loan exist only for books in a list.
    const bool inList = state != BookState::none;
    m_comment->setVisible(inList);
    m_quotesListView->setVisible(inList);
    m_loan->setVisible(inList);
}

// Showing looks for the button in both bars and adds a new one only if it is in neither, so a
// repeated call makes no second button. Hiding takes it from the right bar items and forgets it.
void DetailsViewController::setEditButtonVisible(bool visible) {
    auto items = navigationItem().rightBarButtonItems();
    if (!visible) {
        if (m_editBarButtonItem) {
            items.erase(std::remove(items.begin(), items.end(), m_editBarButtonItem), items.end());
            navigationItem().setRightBarButtonItems(items);
        }
        m_editBarButtonItem.reset();
        return;
    }
    const auto& left = navigationItem().leftBarButtonItems();
    if (m_editBarButtonItem && (std::find(items.begin(), items.end(), m_editBarButtonItem) != items.end() ||
                                std::find(left.begin(), left.end(), m_editBarButtonItem) != left.end()))
        return;
    std::weak_ptr<DetailsViewController> weak = self<DetailsViewController>();
    m_editBarButtonItem =
        platform::BarButtonItem::withImage(Icons::edit(), platform::BarButtonItem::Style::done, [weak] {
            if (auto screen = weak.lock())
                screen->editIconDidTap();
        });
    m_editBarButtonItem->setToolTip(screenText("Edit"));
    items.insert(items.begin(), m_editBarButtonItem);
    navigationItem().setRightBarButtonItems(items);
}

// Puts a button for the mode into the left bar items in place of the earlier one. The modes differ
// in look only: each button runs dismissDidTap(), which leaves the rest to the presenter's
// dismissAction().
void DetailsViewController::setDismissButton(DetailsDismissButtonMode mode) {
    auto items = navigationItem().leftBarButtonItems();
    // The old button is taken out while the member still points to it; after the switch it could
    // no longer be found.
    if (m_dismissBarButtonItem)
        items.erase(std::remove(items.begin(), items.end(), m_dismissBarButtonItem), items.end());
    std::weak_ptr<DetailsViewController> weak = self<DetailsViewController>();
    auto action = [weak] {
        if (auto screen = weak.lock())
            screen->dismissDidTap();
    };
    switch (mode) {
    case DetailsDismissButtonMode::save:
        m_dismissBarButtonItem =
            platform::BarButtonItem::withSystemItem(platform::BarButtonItem::SystemItem::save, action);
        break;
    case DetailsDismissButtonMode::close:
        m_dismissBarButtonItem =
            platform::BarButtonItem::withImage(Icons::close(), platform::BarButtonItem::Style::done, action);
        m_dismissBarButtonItem->setToolTip(screenText("Dismiss"));
        break;
    case DetailsDismissButtonMode::deleteItem:
        m_dismissBarButtonItem = platform::BarButtonItem::withTitle(
            screenText("Delete"), platform::BarButtonItem::Style::done, action);
        break;
    }
    items.push_back(m_dismissBarButtonItem);
    navigationItem().setLeftBarButtonItems(items);
    // The keyboard commands follow the mode.
    reloadKeyCommands();
}

// Sharing
// -----------------------------------------------------------------------------------------------------------

QString DetailsViewController::shareImageFileName(const QString& title) {
    return ViewHelpers::imageFileName(title, QStringLiteral("Cover"));
}

// Opens a menu with copy and save at the share button. popup() returns at once, so the closures
// carry their own copy of the items and a weak pointer to the screen. The menu deletes itself when
// closed, and one that is still open is closed before the next is made.
void DetailsViewController::presentShareSheet(const ShareItems& items) {
    if (m_shareMenu)
        m_shareMenu->close();
    auto* menu = new QMenu(m_root);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(screenText("ShareCopy"));
    QAction* save = menu->addAction(screenText("ShareSaveImage"));
    save->setEnabled(items.image.has_value());
    std::weak_ptr<DetailsViewController> weak = self<DetailsViewController>();
    connect(copy, &QAction::triggered, this, [weak, items] {
        if (auto screen = weak.lock())
            screen->copyShareItems(items);
    });
    connect(save, &QAction::triggered, this, [weak, items] {
        auto screen = weak.lock();
        if (!screen)
            return;
        // The first line of the shared text serves as the title for the suggested file name; the
        // lines after it are ignored.
        const QString suggested =
            ViewHelpers::suggestedImagePath(shareImageFileName(items.text.section(QLatin1Char('\n'), 0, 0)));
        platform::DesktopServices::shared()->chooseFileToSave(
            screen->m_root, screenText("ShareSaveImageTitle"), suggested, {QStringLiteral("PNG (*.png)")},
            platform::DesktopServices::StartFolder::pictures, [weak, items](std::optional<QString> path) {
                if (auto screen = weak.lock(); screen && path)
                    screen->saveShareImage(items, *path);
            });
    });
    m_shareMenu = menu;
    // The fallback is the top right corner of the root, 16 in from the edge, used when no bar
    // button is found for the share item.
    QPoint anchor = m_root->mapToGlobal(QPoint(m_root->width() - 16, 0));
    if (auto navigation = navigationController())
        if (QToolButton* button = navigation->navigationBar()->buttonFor(m_shareBarButtonItem.get()))
            anchor = button->mapToGlobal(QPoint(0, button->height()));
    menu->popup(anchor);
}

void DetailsViewController::copyShareItems(const ShareItems& items) {
    auto* data = new QMimeData;
    data->setText(items.text);
    if (items.image)
        data->setImageData(*items.image);
    // The clipboard takes ownership of the data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

// A failed write is reported in an alert with the error's message; success stays silent. Without
// an image or a path nothing happens.
void DetailsViewController::saveShareImage(const ShareItems& items, const QString& path) {
    if (!items.image || path.isEmpty())
        return;
    if (const auto saved = ViewHelpers::savePng(*items.image, path); !saved)
        showAlert(screenText("ShareSaveImageFailed"), saved.error().message(),
                  {platform::AlertAction::make(screenText("Done"), platform::AlertAction::Style::cancel)},
                  platform::AlertStyle::alert);
}

// Actions
// -----------------------------------------------------------------------------------------------------------

void DetailsViewController::libraryAction() {
    // Reached from the wide button and from the compact bar button. The look of the buttons is not
    // changed here but in setBookState(). The presenter is checked in each action, as it is gone
    // after tearDown().
    if (presenter)
        presenter->toggleLibrary();
}

void DetailsViewController::wishlistAction() {
    if (presenter)
        presenter->toggleWishlist();
}

void DetailsViewController::dismissDidTap() {
    if (presenter)
        presenter->dismissAction();
}

void DetailsViewController::editIconDidTap() {
    if (presenter)
        presenter->edit();
}

void DetailsViewController::shareIconDidTap() {
    if (presenter)
        presenter->share();
}

void DetailsViewController::loanDidTap() {
    if (presenter)
        presenter->toggleLoan();
}

void DetailsViewController::googleBookDidTap() {
    if (presenter)
        presenter->openGoogleBooks();
}

void DetailsViewController::goodreadsDidTap() {
    if (presenter)
        presenter->openGoodreads();
}

void DetailsViewController::amazonDidTap() {
    if (presenter)
        presenter->openAmazon();
}

void DetailsViewController::progressDidTap() {
    m_feedbackService->feedbackOnTap();
    // A maximum of 0 leaves no page range to edit, so the tap asks for a page count instead of
    // opening the editor.
    if (m_editProgressView->maxValue() == 0) {
        auto alert = platform::ViewController::make<platform::AlertController>(
            screenText("Pages"), screenText("InsertBookPages"), platform::AlertStyle::alert);
        alert->addTextField([](QLineEdit* field) {
            field->setPlaceholderText(screenText("PagesPlaceholder"));
            field->setInputMethodHints(Qt::ImhDigitsOnly);
        });
        std::weak_ptr<DetailsViewController> weak = self<DetailsViewController>();
        // The alert holds the action and the action holds this closure, so a shared pointer to the
        // alert would form a ring that never frees it.
        std::weak_ptr<platform::AlertController> weakAlert = alert;
        alert->addAction(platform::AlertAction::make(
            screenText("Save"), platform::AlertAction::Style::defaultStyle, [weak, weakAlert] {
                auto screen = weak.lock();
                auto shown = weakAlert.lock();
                if (!screen || !shown || shown->textFields().empty())
                    return;
                screen->pageCountPromptDidSave(shown->textFields().front()->text());
            }));
        alert->addAction(
            platform::AlertAction::make(screenText("Cancel"), platform::AlertAction::Style::cancel));
        // The index counts the actions in the order they were added, so Save has to be added
        // first.
        alert->setPreferredAction(0); // Return in the field saves
        present(alert, true);
        return;
    }
    toggleEditor();
}

void DetailsViewController::toggleEditor() {
    // isHidden() asks for the editor's own flag; isVisible() would also be false whenever a parent
    // is not shown.
    if (m_editProgressView->isHidden()) {
        m_editProgressView->show();
    } else {
        m_editProgressView->resignFirstResponder();
        m_editProgressView->hide();
    }
}

// Takes only a whole number of at least 1: 320 with spaces around it gives 320, while an empty
// text, 0, 12a, 1,200 or a number too big for 64 bits is dropped without a message. The editor is
// not opened here.
void DetailsViewController::pageCountPromptDidSave(const QString& entered) {
    bool ok = false;
    const qlonglong number = entered.trimmed().toLongLong(&ok, 10);
    if (!ok || number < 1)
        return;
    if (presenter)
        presenter->setPageCount(number);
}

// Turns the presenter's key actions into commands, in the same order. Dismiss, save and delete
// share dismissDidTap(), as the dismiss button does in its three modes; other actions than these
// and edit are left out.
std::vector<platform::KeyCommand> DetailsViewController::keyCommands() const {
    if (!presenter)
        return {};
    std::weak_ptr<const DetailsViewController> weak =
        std::dynamic_pointer_cast<const DetailsViewController>(weak_from_this().lock());
    const auto onScreen = [weak](void (DetailsViewController::*action)()) {
        return [weak, action] {
            // The method is const, so it can only get a const pointer to the screen; the cast is
            // needed because the actions are not const.
            if (auto screen = std::const_pointer_cast<DetailsViewController>(weak.lock()))
                ((*screen).*action)();
        };
    };
    std::vector<platform::KeyCommand> commands;
    for (KeyAction action : presenter->keyActions()) {
        switch (action) {
        case KeyAction::dismiss:
        case KeyAction::save:
        case KeyAction::deleteItem:
            commands.push_back(keyCommand(action, onScreen(&DetailsViewController::dismissDidTap)));
            break;
        case KeyAction::edit:
            commands.push_back(keyCommand(action, onScreen(&DetailsViewController::editIconDidTap)));
            break;
        default:
            break;
        }
    }
    return commands;
}

// Delegates
// -----------------------------------------------------------------------------------------------------------

void DetailsViewController::didChangeReadStatus(ReadStatus status) {
    // Comes from the progress editor, whose delegate is set in connectPanels(), like the three
    // calls after it.
    if (presenter)
        presenter->readStatusDidChange(status);
}

void DetailsViewController::didChangeCurrentPage(qint64 page) {
    if (presenter)
        presenter->currentPageDidChange(page);
}

void DetailsViewController::didChangeStartDate(const std::optional<QDateTime>& date) {
    if (presenter)
        presenter->startDateDidChange(date);
}

void DetailsViewController::didChangeFinishDate(const std::optional<QDateTime>& date) {
    if (presenter)
        presenter->finishDateDidChange(date);
}

void DetailsViewController::addDidTap(BubbleListView&) {
    if (presenter)
        presenter->addQuote();
}

void DetailsViewController::bubbleDidSelect(BubbleListView&, const Quote& quote) {
    if (presenter)
        presenter->editQuote(quote);
}

// Farewell
// -----------------------------------------------------------------------------------------------------------

void DetailsViewController::tearDown() {
    // The presenter is told before the pointer to it is dropped. From then on the checks in the
    // actions fail, so a late tap or delegate call no longer reaches it.
    if (presenter)
        presenter->detachView();
    presenter.reset();
    if (m_shareMenu)
        m_shareMenu->close();
}

} // namespace shelvara

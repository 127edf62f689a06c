/*
 * Builds the quote card screen and carries its picture from rendering to export. Loading creates
 * the widgets, applies the starting style and then attaches to the presenter, which answers with
 * the quote to show. A tap on the share button renders the card and sends the picture through the
 * presenter, which calls back to open a menu for saving or copying it. The callbacks of the menu
 * and the file chooser hold the screen weakly, and teardown closes the menu before letting go of
 * the presenter.
 */
#include "app/quotes/ShareQuoteViewController.h"

#include "app/quotes/QuoteCardView.h"
#include "app/shell/books/BookCellProtocol.h"
#include "app/shell/controls/PrimaryButton.h"
#include "app/shell/controls/SegmentedControl.h"
#include "app/shell/controls/ViewHelpers.h"
#include "app/shell/flow/AppStoryboard.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "kit/model/Colors.h"
#include "platform/core/Localized.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/NavigationController.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(ShareQuoteViewController, AppStoryboard::quotes)

using platform::Localized;

namespace {

constexpr int shareMargin = 20;
constexpr int shareCardMaximumWidth = 520;

QString shareText(const char* key) {
    return Localized::string(QLatin1String(key));
}

} // namespace

ShareQuoteViewController::ShareQuoteViewController() = default;

// The menu hangs on a guarded pointer that turns null once the menu is gone, so this delete does
// nothing when no sheet exists.
ShareQuoteViewController::~ShareQuoteViewController() {
    delete m_shareSheet.data();
}

QWidget* ShareQuoteViewController::loadView() {
    auto* view = new QWidget;
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, BookCellProtocol::groupedBackground());
    view->setPalette(palette);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, shareMargin, 0, shareMargin);
    layout->setSpacing(shareMargin);

    m_segmentedControl = new SegmentedControl(view);
    m_segmentedControl->setObjectName(QStringLiteral("segmentedControl"));
    layout->addWidget(m_segmentedControl, 0, Qt::AlignHCenter);

    // A long quote makes a tall card: it scrolls.
    auto* scroll = new QScrollArea(view);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so with the horizontal bar off a long quote grows
    // downwards only.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(shareMargin, 4, shareMargin, 8);
    m_card = new QuoteCardView(content);
    // With side margins of 20, a viewport 400 wide leaves the card 360; from 560 on it stays at
    // 520.
    m_card->setMaximumWidth(shareCardMaximumWidth);
    contentLayout->addWidget(m_card, 1, Qt::AlignTop);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    m_shareButton = new PrimaryButton(view);
    m_shareButton->setObjectName(QStringLiteral("shareButton"));
    m_shareButton->setMinimumWidth(220);
    layout->addWidget(m_shareButton, 0, Qt::AlignHCenter);
    return view;
}

void ShareQuoteViewController::viewDidLoad() {
    ViewHelpers::addCardShadow(m_card, 20);
    m_shareButton->setText(shareText("Share"));
    connect(m_shareButton, &QPushButton::clicked, this, [this] { shareDidTap(); });
    m_segmentedControl->setTitles({shareText("Light"), shareText("Dark")});
    // Selected before the signal is connected, so the starting style does not depend on a change
    // being signalled; the direct call below applies it.
    m_segmentedControl->setSelectedIndex(Colors::currentAppearance() == Colors::Appearance::dark ? 1 : 0);
    connect(m_segmentedControl, &SegmentedControl::selectedIndexChanged, this,
            [this](int index) { segmentedIndexChanged(index); });
    segmentedIndexChanged(m_segmentedControl->selectedIndex());
    setLeftTitle(navigationItem(), shareText("Quote"));
    if (auto navigation = navigationController())
        configureNavigationBar(*navigation, BookCellProtocol::groupedBackground());
    // Attaching comes last because the presenter calls showQuote from within attach. The cast
    // needs the screen to be owned by a shared pointer; otherwise nothing is attached.
    if (presenter)
        if (auto self = std::dynamic_pointer_cast<ShareQuoteViewProtocol>(weak_from_this().lock()))
            presenter->attach(self);
}

void ShareQuoteViewController::viewWillAppear(bool) {
    sizeNavigationBarToFitLater(*this);
}

// Index 0 is light and 1 is dark; any other index leaves the card's style as it is.
void ShareQuoteViewController::segmentedIndexChanged(int index) {
    if (index == 0)
        m_card->setStyle(QuoteCardView::Style::light);
    else if (index == 1)
        m_card->setStyle(QuoteCardView::Style::dark);
}

void ShareQuoteViewController::showQuote(const Quote& quote) {
    // The card exists only once the view is loaded, and a quote may arrive before that.
    loadViewIfNeeded();
    m_card->setQuoteText(quote.text());
    // Empty both without a book and for a book without a title. It is kept because the suggested
    // file name needs it later.
    m_bookTitle = quote.associatedBook() ? quote.associatedBook()->title : std::nullopt;
    m_card->setBookTitle(m_bookTitle);
}

void ShareQuoteViewController::shareDidTap() {
    if (presenter)
        presenter->share(m_card->renderedImage());
}

void ShareQuoteViewController::showShareSheet(const QImage& image) {
    // At most one sheet exists: an earlier one is removed before its replacement is built.
    delete m_shareSheet.data();
    auto* menu = new QMenu(view());
    menu->setObjectName(QStringLiteral("shareSheet"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* save = menu->addAction(shareText("ShareQuoteSaveImage"));
    save->setObjectName(QStringLiteral("saveImage"));
    QAction* copy = menu->addAction(shareText("ShareQuoteCopyImage"));
    copy->setObjectName(QStringLiteral("copyImage"));
    // Each action keeps its own copy of the picture, so a later change of style does not alter
    // what is saved or copied from this sheet.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    connect(save, &QAction::triggered, this, [weak, image] {
        if (auto self = std::dynamic_pointer_cast<ShareQuoteViewController>(weak.lock()))
            self->askWhereToSave(image);
    });
    connect(copy, &QAction::triggered, this, [weak, image] {
        if (auto self = std::dynamic_pointer_cast<ShareQuoteViewController>(weak.lock()))
            self->copyImage(image);
    });
    m_shareSheet = menu;
    // Opens at the button's lower left corner and returns at once; the choice arrives later
    // through the actions.
    menu->popup(m_shareButton->mapToGlobal(QPoint(0, m_shareButton->height())));
}

void ShareQuoteViewController::askWhereToSave(const QImage& image) {
    // Without a book title an empty string is passed, along with "Quote" as the second name.
    const QString suggested = ViewHelpers::suggestedImagePath(
        ViewHelpers::imageFileName(m_bookTitle.value_or(QString()), QStringLiteral("Quote")));
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    platform::DesktopServices::shared()->chooseFileToSave(
        view(), shareText("ShareQuoteSaveImageTitle"), suggested, {QStringLiteral("PNG (*.png)")},
        platform::DesktopServices::StartFolder::pictures, [weak, image](std::optional<QString> path) {
            // The answer may come after the screen is gone, or without a path; in both cases
            // nothing is written.
            if (auto self = std::dynamic_pointer_cast<ShareQuoteViewController>(weak.lock()); self && path)
                self->saveImage(image, *path);
        });
}

void ShareQuoteViewController::copyImage(const QImage& image) {
    QApplication::clipboard()->setImage(image);
}

bool ShareQuoteViewController::saveImage(const QImage& image, const QString& path) {
    // An empty path returns false without an alert, unlike a failed write, which shows the error's
    // message.
    if (path.isEmpty())
        return false;
    const auto saved = ViewHelpers::savePng(image, path);
    if (saved)
        return true;
    showAlert(shareText("ShareSaveImageFailed"), saved.error().message(),
              {platform::AlertAction::make(shareText("Done"), platform::AlertAction::Style::cancel)},
              platform::AlertStyle::alert);
    return false;
}

// Once the presenter is released, a further tap on the share button does nothing, since
// shareDidTap checks for it first.
void ShareQuoteViewController::tearDown() {
    delete m_shareSheet.data();
    if (presenter)
        presenter->detachView();
    presenter.reset();
}

} // namespace shelvara

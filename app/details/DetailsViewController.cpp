#include "app/details/DetailsViewController.h"

#include "app/details/BookStateButton.h"
#include "app/details/BooksHorizontalListView.h"
#include "app/details/DetailsTextFormat.h"
#include "app/details/EditProgressView.h"
#include "app/details/PlainCircularProgressBar.h"
#include "app/shell/controls/Animations.h"
#include "app/shell/controls/BubbleListView.h"
#include "app/shell/controls/ColorHelpers.h"
#include "app/shell/controls/LinkButton.h"
#include "app/shell/controls/LoadingImageView.h"
#include "app/shell/controls/RoundedPanel.h"
#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/StarView.h"
#include "app/shell/controls/TagView.h"
#include "app/shell/controls/ViewHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"
#include "kit/model/Preferences.h"
#include "kit/model/TextHelpers.h"
#include "kit/services/HapticFeedbackService.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(DetailsViewController, AppStoryboard::details)

namespace {

// The card starts below the resting cover: the cover's height and its margins above the card's distance.
constexpr int cardBelowCover = DetailsViewController::coverTop + int(DetailsViewController::coverHeight) +
                               12 - DetailsViewController::cardMinimumTop;
constexpr int coverAnimationMilliseconds = 500;
constexpr int stripFillDelayMilliseconds = 100;

const QColor libraryColour(255, 149, 0);  // system orange
const QColor wishlistColour(255, 59, 48); // system red

QString screenText(const char* key) {
    return platform::Localized::string(QString::fromLatin1(key));
}

QLabel* plainLabel(QWidget* parent, const QFont& font, bool wrap = true) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setFont(font);
    return label;
}

QLabel* sectionTitle(const QString& title, QWidget* parent) {
    QLabel* label = plainLabel(parent, ScaledFont::system(19, QFont::DemiBold));
    label->setText(title);
    return label;
}

// A section card: rounded, with the light shadow, its title and the content under it.
RoundedPanel* makeSection(QWidget* parent, const QString& title, QVBoxLayout*& content) {
    auto* panel = new RoundedPanel(16, false, parent);
    ViewHelpers::addCardShadow(panel, 16);
    content = new QVBoxLayout(panel);
    content->setContentsMargins(16, 14, 16, 16);
    content->setSpacing(8);
    if (!title.isEmpty())
        content->addWidget(sectionTitle(title, panel));
    return panel;
}

bool isEmpty(const std::optional<QString>& value) {
    return !value || value->isEmpty();
}

// One pass of a box blur of the radius over the rows, then the columns, of a small picture.
QImage boxBlurred(const QImage& source, int radius) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    for (const bool rows : {true, false}) {
        const QImage input = image.copy();
        const int lines = rows ? height : width;
        const int length = rows ? width : height;
        for (int line = 0; line < lines; ++line) {
            for (int position = 0; position < length; ++position) {
                int sum[4] = {0, 0, 0, 0};
                int count = 0;
                for (int offset = -radius; offset <= radius; ++offset) {
                    const int at = std::clamp(position + offset, 0, length - 1);
                    const QRgb pixel = rows ? input.pixel(at, line) : input.pixel(line, at);
                    sum[0] += qRed(pixel);
                    sum[1] += qGreen(pixel);
                    sum[2] += qBlue(pixel);
                    sum[3] += qAlpha(pixel);
                    ++count;
                }
                const QRgb blurred = qRgba(sum[0] / count, sum[1] / count, sum[2] / count, sum[3] / count);
                if (rows)
                    image.setPixel(position, line, blurred);
                else
                    image.setPixel(line, position, blurred);
            }
        }
    }
    return image;
}

// A soft, dimmed copy of the cover for the band behind it.
QPixmap blurredBackground(const QImage& image, const QColor& veil) {
    if (image.isNull())
        return {};
    QImage soft = image.scaled(40, 60, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    for (int pass = 0; pass < 3; ++pass)
        soft = boxBlurred(soft, 3);
    soft = soft.scaled(soft.width() * 8, soft.height() * 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&soft);
    QColor dim = veil;
    dim.setAlphaF(0.5);
    painter.fillRect(soft.rect(), dim);
    painter.end();
    return QPixmap::fromImage(soft);
}

} // namespace

DetailsViewController::DetailsViewController()
    : m_feedbackService(std::make_unique<HapticFeedbackService>(Preferences().hapticFeedbackEnabled())) {}

DetailsViewController::~DetailsViewController() = default;

template <class T> std::shared_ptr<T> DetailsViewController::self() {
    return std::dynamic_pointer_cast<T>(weak_from_this().lock());
}

double DetailsViewController::coverFactor(double offsetY) {
    return std::max(0.5, 1 - std::min(1.0, offsetY / coverHeight));
}

int DetailsViewController::cardTopDistance(int rootHeight) {
    return std::max(rootHeight / 4, cardMinimumTop);
}

// Building the screen
// -----------------------------------------------------------------------------------------------------------

QWidget* DetailsViewController::loadView() {
    m_root = new QWidget;
    m_root->setObjectName(QStringLiteral("detailsView"));
    m_root->setAutoFillBackground(true);

    m_backgroundImageContainerView = new QWidget(m_root);
    m_backgroundImageView = new QLabel(m_backgroundImageContainerView);
    m_backgroundImageView->setScaledContents(true);
    m_loadingImageView = new LoadingImageView(m_root);

    m_scrollView = new QScrollArea(m_root);
    m_scrollView->setObjectName(QStringLiteral("scrollView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setWidgetResizable(true);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    m_topSpacer = new QWidget(content);
    m_topSpacer->setFixedHeight(m_cardTop);
    contentLayout->addWidget(m_topSpacer);

    m_bottomContainerView = new RoundedPanel(16, true, content);
    m_bottomContainerView->setObjectName(QStringLiteral("bottomContainerView"));
    m_bottomContainerView->setFillColor(QApplication::palette().color(QPalette::Window));
    contentLayout->addWidget(m_bottomContainerView, 1);
    m_scrollView->setWidget(content);
    content->setAutoFillBackground(false); // the scroll area fills the widgets it is given

    auto* card = new QVBoxLayout(m_bottomContainerView);
    card->setContentsMargins(20, 24, 20, 24);
    card->setSpacing(16);

    // Header
    m_titleTextView = plainLabel(m_bottomContainerView, ScaledFont::system(26, QFont::DemiBold));
    m_authorsTextView = plainLabel(m_bottomContainerView, ScaledFont::system(20, QFont::Medium));
    m_categoriesTextView = plainLabel(m_bottomContainerView, ScaledFont::system(18));
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    for (QLabel* label : {m_titleTextView, m_authorsTextView, m_categoriesTextView}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        header->addWidget(label);
    }
    QPalette secondary = m_categoriesTextView->palette();
    secondary.setColor(QPalette::WindowText, QColor(142, 142, 147));
    m_categoriesTextView->setPalette(secondary);
    card->addLayout(header);

    m_starView = new StarView(m_bottomContainerView);
    card->addWidget(m_starView, 0, Qt::AlignHCenter);
    m_tagListView = new TagListView(m_bottomContainerView);
    card->addWidget(m_tagListView);
    m_seriesListView = new TagListView(m_bottomContainerView);
    card->addWidget(m_seriesListView);

    // State buttons
    m_buttonsContainerView = new QWidget(m_bottomContainerView);
    m_buttonsLayout = new QHBoxLayout(m_buttonsContainerView);
    m_buttonsLayout->setContentsMargins(0, 0, 0, 0);
    m_buttonsLayout->setSpacing(12);
    m_bookButton = new BookStateButton(libraryColour, QStringLiteral("book.fill"), screenText("Library"),
                                       m_buttonsContainerView);
    m_bookmarkButton = new BookStateButton(wishlistColour, QStringLiteral("bookmark.fill"),
                                           screenText("Wishlist"), m_buttonsContainerView);
    m_buttonsLayout->addWidget(m_bookButton, 1);
    m_buttonsLayout->addWidget(m_bookmarkButton, 1);
    card->addWidget(m_buttonsContainerView);

    // Reading progress
    m_progressContainerView = new RoundedPanel(28, false, m_bottomContainerView);
    m_progressContainerView->setObjectName(QStringLiteral("progressContainerView"));
    m_progressContainerView->setCursor(Qt::PointingHandCursor);
    auto* progressLayout = new QHBoxLayout(m_progressContainerView);
    progressLayout->setContentsMargins(12, 6, 18, 6);
    progressLayout->setSpacing(12);
    m_progressView = new PlainCircularProgressBar(m_progressContainerView);
    m_progressView->setFixedSize(44, 44);
    m_progressLabel = plainLabel(m_progressContainerView, ScaledFont::system(16, QFont::Medium), false);
    m_progressTitleLabel = plainLabel(m_progressContainerView, ScaledFont::system(15), false);
    auto* disclosure = new QLabel(m_progressContainerView);
    disclosure->setPixmap(Icons::icon(QStringLiteral("chevron.down"), QColor(142, 142, 147)).pixmap(14, 14));
    progressLayout->addWidget(m_progressView);
    progressLayout->addWidget(m_progressLabel);
    progressLayout->addStretch(1);
    progressLayout->addWidget(m_progressTitleLabel);
    progressLayout->addWidget(disclosure);
    card->addWidget(m_progressContainerView);
    m_editProgressView = new EditProgressView(m_bottomContainerView);
    card->addWidget(m_editProgressView);

    // Series strip
    QVBoxLayout* seriesContent = nullptr;
    m_seriesListContainerView = makeSection(m_bottomContainerView, QString(), seriesContent);
    seriesContent->setContentsMargins(0, 14, 0, 16);
    m_seriesListTitleLabel = sectionTitle(screenText("OtherFromSeries"), m_seriesListContainerView);
    m_seriesListTitleLabel->setContentsMargins(16, 0, 16, 0);
    seriesContent->addWidget(m_seriesListTitleLabel);
    m_seriesBookListView = new BooksHorizontalListView(m_seriesListContainerView);
    m_seriesBookListView->setFixedHeight(seriesStripHeight);
    seriesContent->addWidget(m_seriesBookListView);
    card->addWidget(m_seriesListContainerView);

    // Year, language, pages
    m_infoStackView = new QWidget(m_bottomContainerView);
    auto* info = new QHBoxLayout(m_infoStackView);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(12);
    const auto makeInfo = [this, info](const char* key, QLabel*& value) {
        QVBoxLayout* layout = nullptr;
        RoundedPanel* panel = makeSection(m_infoStackView, QString(), layout);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->setSpacing(2);
        QLabel* title = plainLabel(panel, ScaledFont::system(13), false);
        title->setText(screenText(key));
        QPalette grey = title->palette();
        grey.setColor(QPalette::WindowText, QColor(142, 142, 147));
        title->setPalette(grey);
        value = plainLabel(panel, ScaledFont::system(17, QFont::DemiBold), false);
        layout->addWidget(title, 0, Qt::AlignHCenter);
        layout->addWidget(value, 0, Qt::AlignHCenter);
        info->addWidget(panel, 1);
        return panel;
    };
    m_yearContainerView = makeInfo("Year", m_yearLabel);
    m_languageContainerView = makeInfo("Language", m_languageLabel);
    m_pagesContainerView = makeInfo("Pages", m_pagesLabel);
    card->addWidget(m_infoStackView);

    // Description, publisher, ISBN
    const auto makeText = [this, card](const char* key, QLabel*& value) {
        QVBoxLayout* layout = nullptr;
        RoundedPanel* panel = makeSection(m_bottomContainerView, screenText(key), layout);
        value = plainLabel(panel, ScaledFont::system(16));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(value);
        card->addWidget(panel);
        return panel;
    };
    m_descriptionContainerView = makeText("Description", m_descriptionTextView);
    m_publisherContainerView = makeText("Publisher", m_publisherTextView);
    m_isbnContainerView = makeText("Isbn", m_isbnTextView);

    // Quotes
    m_quotesListView = new BubbleListView(m_bottomContainerView);
    card->addWidget(m_quotesListView);

    // Loan
    QVBoxLayout* lendContent = nullptr;
    m_lendContainerView = makeSection(m_bottomContainerView, QString(), lendContent);
    // The button stands as far from the edge as the quotes' add button; the text keeps the usual inset.
    lendContent->setContentsMargins(16, 14, 8, 16);
    auto* lendHeader = new QHBoxLayout;
    lendHeader->addWidget(sectionTitle(screenText("LoanedBook"), m_lendContainerView), 1);
    m_lendButton = new QToolButton(m_lendContainerView);
    m_lendButton->setAutoRaise(true);
    m_lendButton->setIconSize(QSize(24, 24));
    m_lendButton->setCursor(Qt::PointingHandCursor);
    lendHeader->addWidget(m_lendButton);
    lendContent->addLayout(lendHeader);
    m_lendLabel = plainLabel(m_lendContainerView, ScaledFont::system(16));
    m_lendLabel->setContentsMargins(0, 0, 8, 0);
    lendContent->addWidget(m_lendLabel);
    card->addWidget(m_lendContainerView);

    // Personal comment
    QVBoxLayout* commentContent = nullptr;
    m_personalCommentContainerView =
        makeSection(m_bottomContainerView, screenText("PersonalComment"), commentContent);
    m_personalCommentTextView = new PlaceholderTextView(m_personalCommentContainerView);
    m_personalCommentTextView->setFont(ScaledFont::system(16));
    commentContent->addWidget(m_personalCommentTextView);
    card->addWidget(m_personalCommentContainerView);

    // Links
    m_linksView = new QWidget(m_bottomContainerView);
    auto* links = new QHBoxLayout(m_linksView);
    links->setContentsMargins(0, 0, 0, 0);
    m_googleBookButton = new LinkButton(m_linksView);
    m_goodreadsButton = new LinkButton(m_linksView);
    m_amazonButton = new LinkButton(m_linksView);
    links->addStretch(1);
    for (LinkButton* button : {m_googleBookButton, m_goodreadsButton, m_amazonButton})
        links->addWidget(button);
    links->addStretch(1);
    card->addWidget(m_linksView);
    card->addStretch(1);

    m_loadingImageView->raise();
    m_scrollView->raise();
    return m_root;
}

void DetailsViewController::viewDidLoad() {
    setupUI();
    registerForKeyboardNotifications();
    if (presenter)
        if (auto screen = self<NewBookDetailsViewProtocol>())
            presenter->attach(screen);
}

void DetailsViewController::setupUI() {
    navigationItem().setTitle(QString());
    connect(m_scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { scrollViewDidScroll(value); });

    for (QLabel* label : {m_titleTextView, m_authorsTextView, m_categoriesTextView})
        label->hide();
    for (QWidget* section : std::initializer_list<QWidget*>{m_descriptionContainerView,
                                                            m_publisherContainerView, m_isbnContainerView})
        section->hide();
    m_starView->hide();

    m_quotesListView->setText(screenText("Quotes"));
    ViewHelpers::addCardShadow(m_quotesListView, 16);
    m_quotesListView->setDelegate(self<BubbleListViewDelegate>());
    m_quotesListView->hide();

    m_googleBookButton->setTitle(screenText("GoogleBook"));
    m_goodreadsButton->setTitle(screenText("Goodreads"));
    m_amazonButton->setTitle(screenText("Amazon"));
    connect(m_googleBookButton, &QPushButton::clicked, this, [this] { googleBookDidTap(); });
    connect(m_goodreadsButton, &QPushButton::clicked, this, [this] { goodreadsDidTap(); });
    connect(m_amazonButton, &QPushButton::clicked, this, [this] { amazonDidTap(); });
    for (LinkButton* button : {m_googleBookButton, m_goodreadsButton, m_amazonButton})
        button->hide();

    std::weak_ptr<DetailsViewController> weak = self<DetailsViewController>();
    m_shareBarButtonItem = platform::BarButtonItem::withImage(
        Icons::icon(QStringLiteral("square.and.arrow.up")), platform::BarButtonItem::Style::plain, [weak] {
            if (auto screen = weak.lock())
                screen->shareIconDidTap();
        });
    m_shareBarButtonItem->setToolTip(screenText("Share"));
    navigationItem().setRightBarButtonItems({m_shareBarButtonItem});

    setupTagList();
    setupSeriesSection();
    setupProgressSection();
    setupInfoSection();
    setupLendSection();
    setupPersonalCommentSection();
    setupStateButtons();
    layoutHeader();
}

void DetailsViewController::setupTagList() {
    m_tagListView->setDelegate(self<TagListViewDelegate>());
    m_tagListView->setAlignment(TagListView::Alignment::center);
    m_tagListView->setTagBackgroundColor(Colors::darkGreen());
    m_tagListView->setTagHighlightedBackgroundColor(Colors::darkGreen());
    m_tagListView->setTagSelectedBackgroundColor(Colors::darkGreen());
    m_tagListView->setTextColor(Colors::label());
    m_tagListView->setTextFont(ScaledFont::system(12, QFont::DemiBold));
    m_tagListView->setPaddingX(10);
    m_tagListView->setPaddingY(5);
    m_tagListView->setMarginX(6);
    m_tagListView->setMarginY(6);
    m_tagListView->hide();
}

void DetailsViewController::setupSeriesSection() {
    m_seriesListView->setDelegate(self<TagListViewDelegate>());
    m_seriesListView->setAlignment(TagListView::Alignment::center);
    m_seriesListView->setTagBackgroundColor(Qt::transparent);
    m_seriesListView->setTagHighlightedBackgroundColor(QColor(Qt::transparent));
    m_seriesListView->setTagSelectedBackgroundColor(QColor(Qt::transparent));
    m_seriesListView->setTextColor(Colors::defaultTintColor());
    m_seriesListView->setBorderColor(Colors::defaultTintColor());
    m_seriesListView->setRemoveIconLineColor(Colors::defaultTintColor());
    m_seriesListView->setBorderWidth(1);
    m_seriesListView->setRemoveButtonIconSize(12);
    m_seriesListView->setTextFont(ScaledFont::system(12, QFont::DemiBold));
    m_seriesListView->setPaddingX(10);
    m_seriesListView->setPaddingY(5);
    m_seriesListView->hide();
    m_seriesBookListView->setDelegate(self<BooksHorizontalListViewDelegate>());
    m_seriesListContainerView->hide();
}

void DetailsViewController::setupProgressSection() {
    m_editProgressView->setDelegate(self<EditProgressViewDelegate>());
    m_progressContainerView->installEventFilter(this);
    ViewHelpers::addRaisedShadow(m_progressContainerView, 28);
    m_progressTitleLabel->setText(screenText("ReadProgress"));
    m_progressLabel->setText(DetailsTextFormat::percent(0));
    m_progressView->setColor(Colors::defaultTintColor());
    m_progressView->setProgress(0);
    ViewHelpers::addRaisedShadow(m_editProgressView, 16);
    m_editProgressView->hide();
}

void DetailsViewController::setupInfoSection() {
    for (QLabel* label : {m_yearLabel, m_languageLabel, m_pagesLabel})
        label->clear();
    for (QWidget* container : {m_yearContainerView, m_languageContainerView, m_pagesContainerView})
        container->hide();
    m_infoStackView->hide();
}

void DetailsViewController::setupLendSection() {
    m_lendLabel->clear();
    m_lendLabel->hide();
    m_lendButton->setIcon(Icons::icon(QStringLiteral("plus.circle.fill"), Colors::defaultTintColor()));
    m_lendButton->setToolTip(screenText("LendBook"));
    connect(m_lendButton, &QToolButton::clicked, this, [this] { loanDidTap(); });
}

void DetailsViewController::setupPersonalCommentSection() {
    PlaceholderTextView* comment = m_personalCommentTextView;
    comment->setNewText(std::nullopt);
    comment->setPlaceholder(screenText("InsertComment"));
    comment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    comment->setNewTextColor(Colors::label());
    comment->setPlaceholderColor(QColor(Qt::lightGray).darker(110));
    comment->setPlaceholderDelegate(self<PlaceholderTextViewDelegate>());
    comment->refreshText();
    // The text grows with its content instead of scrolling inside the card.
    const auto fit = [comment] {
        const int lines = std::max(3, int(comment->document()->size().height()) + 1);
        comment->setFixedHeight(lines * comment->fontMetrics().lineSpacing() + 8);
    };
    connect(comment, &QPlainTextEdit::textChanged, comment, fit);
    fit();
    m_personalCommentContainerView->hide();
}

void DetailsViewController::setupStateButtons() {
    connect(m_bookButton, &QPushButton::clicked, this, [this] { libraryAction(); });
    connect(m_bookmarkButton, &QPushButton::clicked, this, [this] { wishlistAction(); });
    m_bookButton->setLook(BookStateButton::Look::outlined);
    m_bookmarkButton->setLook(BookStateButton::Look::outlined);
}

// Layout and scrolling
// -----------------------------------------------------------------------------------------------------------

void DetailsViewController::viewDidResize(const QSize&, const QSize&) {
    layoutHeader();
}

void DetailsViewController::layoutHeader() {
    if (!m_root)
        return;
    const QSize size = m_root->size();
    const int cardTop = cardTopDistance(size.height()) + cardBelowCover;
    if (cardTop != m_cardTop) {
        m_cardTop = cardTop;
        m_topSpacer->setFixedHeight(cardTop);
    }
    m_backgroundImageContainerView->setGeometry(0, 0, size.width(), m_cardTop + 40);
    m_backgroundImageView->setGeometry(m_backgroundImageContainerView->rect());
    const int height = int(std::lround(m_coverHeight));
    const int width = height * 2 / 3;
    m_loadingImageView->setGeometry((size.width() - width) / 2, coverTop, width, height);
    m_scrollView->setGeometry(0, 0, size.width(), size.height());
}

void DetailsViewController::scrollViewDidScroll(int offsetY) {
    const double target = coverFactor(offsetY) * coverHeight;
    if (target != m_coverHeight) {
        const double from = m_loadingImageView->height();
        m_coverHeight = target;
        QPointer<DetailsViewController> screen(this);
        Animations::run(m_loadingImageView, coverAnimationMilliseconds, QEasingCurve(QEasingCurve::OutCubic),
                        [screen, from, target](double progress) {
                            if (!screen)
                                return;
                            const int height = int(std::lround(from + (target - from) * progress));
                            const int width = height * 2 / 3;
                            screen->m_loadingImageView->setGeometry((screen->m_root->width() - width) / 2,
                                                                    coverTop, width, height);
                        });
    }
    updateStateBarButtons();
}

void DetailsViewController::updateStateBarButtons() {
    if (!m_scrollView)
        return;
    const int offset = m_scrollView->verticalScrollBar()->value();
    // The state buttons are out of view once the card has scrolled past their lower edge.
    const QWidget* content = m_scrollView->widget();
    const int limit = m_buttonsContainerView->mapTo(content, QPoint(0, m_buttonsContainerView->height())).y();
    auto items = navigationItem().rightBarButtonItems();
    const auto isCompact = [this](const BarItem& item) {
        return item && (item == m_bookBarButtonItem || item == m_bookmarkBarButtonItem);
    };
    const bool shown = std::any_of(items.begin(), items.end(), isCompact);
    if (offset <= limit) {
        if (shown) {
            items.erase(std::remove_if(items.begin(), items.end(), isCompact), items.end());
            navigationItem().setRightBarButtonItems(items);
            m_bookBarButtonItem.reset();
            m_bookmarkBarButtonItem.reset();
        }
        return;
    }
    const QIcon library =
        Icons::icon(m_bookState == BookState::library ? QStringLiteral("book.fill") : QStringLiteral("book"),
                    libraryColour);
    const QIcon wishlist = Icons::icon(m_bookState == BookState::wishlist ? QStringLiteral("bookmark.fill")
                                                                          : QStringLiteral("bookmark"),
                                       wishlistColour);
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
    items.push_back(m_bookmarkBarButtonItem);
    items.push_back(m_bookBarButtonItem);
    navigationItem().setRightBarButtonItems(items);
}

QAbstractScrollArea* DetailsViewController::scrollView() const {
    return m_scrollView;
}

bool DetailsViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_progressContainerView && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            m_progressContainerView->rect().contains(mouse->position().toPoint())) {
            progressDidTap();
            return true;
        }
    }
    return platform::ViewController::eventFilter(watched, event);
}

// What the presenter shows
// -----------------------------------------------------------------------------------------------------------

QSizeF DetailsViewController::coverSize() const {
    return QSizeF(coverHeight * 2 / 3, coverHeight);
}

QRectF DetailsViewController::coverBounds() const {
    return QRectF(QPointF(0, 0), coverSize());
}

EditProgressViewProtocol& DetailsViewController::editProgressContainerView() {
    loadViewIfNeeded();
    return *m_editProgressView;
}

void DetailsViewController::setImage(const std::optional<QImage>& image) {
    m_coverImage = image;
    m_backgroundImageView->setPixmap(
        image ? blurredBackground(*image, m_root->palette().color(QPalette::Window)) : QPixmap());
    m_loadingImageView->setImage(image);
    if (image)
        ViewHelpers::addCardShadow(m_loadingImageView, 0);
}

void DetailsViewController::setRating(double rating) {
    m_starView->setRating(rating);
    m_starView->setVisible(rating != 0);
}

void DetailsViewController::setTextWithContainer(QLabel* label, QWidget* container,
                                                 const std::optional<QString>& value) {
    label->setText(value.value_or(QString()));
    container->setVisible(!isEmpty(value));
}

void DetailsViewController::setTitle(const std::optional<QString>& title) {
    setTextWithContainer(m_titleTextView, m_titleTextView, title);
}

void DetailsViewController::setAuthors(const std::optional<QString>& authors) {
    setTextWithContainer(m_authorsTextView, m_authorsTextView, authors);
}

void DetailsViewController::setCategories(const std::optional<QString>& categories) {
    setTextWithContainer(m_categoriesTextView, m_categoriesTextView, categories);
}

void DetailsViewController::setYear(const std::optional<QString>& year) {
    setTextWithContainer(m_yearLabel, m_yearContainerView, year);
    updateInfoStackVisibility();
}

void DetailsViewController::setLanguage(const std::optional<QString>& language) {
    setTextWithContainer(m_languageLabel, m_languageContainerView, language);
    updateInfoStackVisibility();
}

void DetailsViewController::setPages(const std::optional<QString>& pages) {
    setTextWithContainer(m_pagesLabel, m_pagesContainerView, pages);
    updateInfoStackVisibility();
}

void DetailsViewController::updateInfoStackVisibility() {
    const bool allHidden = m_yearContainerView->isHidden() && m_languageContainerView->isHidden() &&
                           m_pagesContainerView->isHidden();
    m_infoStackView->setVisible(!allHidden);
}

void DetailsViewController::setPublisher(const std::optional<QString>& publisher) {
    setTextWithContainer(m_publisherTextView, m_publisherContainerView, publisher);
}

void DetailsViewController::setIsbn(const std::optional<QString>& isbn) {
    setTextWithContainer(m_isbnTextView, m_isbnContainerView, isbn);
}

void DetailsViewController::setDescription(const std::optional<QString>& description) {
    // An HTML description is shown as its text; the conversion loads nothing.
    QString shown;
    if (!isEmpty(description))
        shown = TextHelpers::isHtml(*description) ? TextHelpers::htmlToString(*description).trimmed()
                                                  : *description;
    m_descriptionTextView->setText(shown);
    m_descriptionContainerView->setVisible(!isEmpty(description));
}

void DetailsViewController::setPersonalComment(const std::optional<QString>& comment) {
    m_personalCommentTextView->setNewText(isEmpty(comment) ? std::nullopt : comment);
    m_personalCommentTextView->refreshText();
}

void DetailsViewController::setTags(const QList<Tag>& tags) {
    if (tags.isEmpty()) {
        m_tagListView->hide();
        return;
    }
    m_tagListView->show();
    m_tagListView->removeAllTagViews();
    for (const Tag& tag : tags) {
        TagView* view = m_tagListView->appendTag(tag.name());
        const QColor colour = tag.color().value_or(Colors::darkGreen());
        view->setSelectedBackgroundColor(tag.color());
        view->setHighlightedBackgroundColor(tag.color());
        view->setTagBackgroundColor(colour);
        // The text is white on a dark background, black on a light one (the default green is dark).
        view->setTextColor(textColorOn(colour));
    }
    if (!m_tagListView->tagViews().empty())
        m_tagListView->setCornerRadius(m_tagListView->tagViews().front()->intrinsicContentSize().height() /
                                       2);
}

void DetailsViewController::setSeries(const std::optional<Series>& series, const QList<Book>& books) {
    if (!series) {
        // Without a series there are no other books of it to show either.
        m_seriesListView->hide();
        BooksHorizontalListView::Snapshot empty;
        empty.appendSections({BookSection::books});
        m_seriesBookListView->apply(empty);
        m_seriesListContainerView->hide();
        return;
    }
    m_seriesListView->show();
    m_seriesListView->removeAllTagViews();
    TagView* chip = m_seriesListView->appendTag(series->name());
    m_seriesListView->setCornerRadius(chip->intrinsicContentSize().height() / 2);
    m_seriesListTitleLabel->setText(screenText("OtherFromSeries"));
    if (books.isEmpty()) {
        BooksHorizontalListView::Snapshot empty;
        empty.appendSections({BookSection::books});
        m_seriesBookListView->apply(empty);
        m_seriesListContainerView->hide();
        return;
    }
    m_seriesListContainerView->show();
    // The strip fills a moment after its panel appeared, so the two changes do not run at once.
    if (!Animations::enabled()) {
        fillSeriesStrip(books);
        return;
    }
    std::weak_ptr<DetailsViewController> weak = self<DetailsViewController>();
    QTimer::singleShot(stripFillDelayMilliseconds, m_seriesBookListView, [weak, books] {
        if (auto screen = weak.lock())
            screen->fillSeriesStrip(books);
    });
}

void DetailsViewController::fillSeriesStrip(const QList<Book>& books) {
    BooksHorizontalListView::Snapshot snapshot;
    snapshot.appendSections({BookSection::books});
    snapshot.appendItems(std::vector<Book>(books.begin(), books.end()), BookSection::books);
    m_seriesBookListView->apply(snapshot);
}

void DetailsViewController::setQuotes(const QList<Quote>& quotes) {
    m_quotesListView->update(quotes);
}

void DetailsViewController::expandQuotes() {
    m_quotesListView->setExpanded(true);
    if (const auto& items = m_quotesListView->allItems(); items && !items->isEmpty())
        m_quotesListView->update(*items);
}

void DetailsViewController::setAmazonButtonHidden(bool hidden) {
    m_amazonButton->setHidden(hidden);
}

void DetailsViewController::setGoogleBookButtonHidden(bool hidden) {
    m_googleBookButton->setHidden(hidden);
}

void DetailsViewController::setGoodreadsButtonHidden(bool hidden) {
    m_goodreadsButton->setHidden(hidden);
}

void DetailsViewController::setLoan(const std::optional<QString>& loan) {
    if (loan) {
        m_lendLabel->setText(*loan);
        m_lendLabel->show();
        m_lendButton->setIcon(Icons::icon(QStringLiteral("minus.circle.fill"), wishlistColour));
        m_lendButton->setToolTip(screenText("ReturnBook"));
    } else {
        m_lendLabel->clear();
        m_lendLabel->hide();
        m_lendButton->setIcon(Icons::icon(QStringLiteral("plus.circle.fill"), Colors::defaultTintColor()));
        m_lendButton->setToolTip(screenText("LendBook"));
    }
}

void DetailsViewController::setProgress(double fraction) {
    const double shown = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    m_progressLabel->setText(DetailsTextFormat::percent(shown));
    m_progressView->setProgress(shown);
}

void DetailsViewController::setBookState(BookState state) {
    m_bookState = state;
    switch (state) {
    case BookState::none:
        m_bookButton->setLook(BookStateButton::Look::outlined);
        m_bookmarkButton->setLook(BookStateButton::Look::outlined);
        m_buttonsLayout->setStretchFactor(m_bookButton, 1);
        m_buttonsLayout->setStretchFactor(m_bookmarkButton, 1);
        break;
    case BookState::wishlist:
        m_bookButton->setLook(BookStateButton::Look::iconOnly);
        m_bookmarkButton->setLook(BookStateButton::Look::filled);
        m_buttonsLayout->setStretchFactor(m_bookButton, 0);
        m_buttonsLayout->setStretchFactor(m_bookmarkButton, 1);
        break;
    case BookState::library:
        m_bookButton->setLook(BookStateButton::Look::filled);
        m_bookmarkButton->setLook(BookStateButton::Look::iconOnly);
        m_buttonsLayout->setStretchFactor(m_bookButton, 1);
        m_buttonsLayout->setStretchFactor(m_bookmarkButton, 0);
        break;
    }
    updateStateBarButtons();
    // The personal comment, the quotes and the loan exist only for books in a list.
    const bool inList = state != BookState::none;
    m_personalCommentContainerView->setVisible(inList);
    m_quotesListView->setVisible(inList);
    m_lendContainerView->setVisible(inList);
}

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

void DetailsViewController::setDismissButton(DetailsDismissButtonMode mode) {
    auto items = navigationItem().leftBarButtonItems();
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
        const QString suggested =
            ViewHelpers::suggestedImagePath(shareImageFileName(items.text.section(QLatin1Char('\n'), 0, 0)));
        auto* dialog = new QFileDialog(screen->m_root, screenText("ShareSaveImageTitle"), suggested,
                                       QStringLiteral("PNG (*.png)"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setDefaultSuffix(QStringLiteral("png"));
        dialog->selectFile(suggested);
        connect(dialog, &QFileDialog::fileSelected, screen.get(), [weak, items](const QString& path) {
            platform::DesktopServices::rememberFolder(platform::DesktopServices::StartFolder::pictures, path);
            if (auto screen = weak.lock())
                screen->saveShareImage(items, path);
        });
        dialog->open();
    });
    m_shareMenu = menu;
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
    QApplication::clipboard()->setMimeData(data);
}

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
    if (m_editProgressView->maxValue() == 0) {
        auto alert = platform::ViewController::make<platform::AlertController>(
            screenText("Pages"), screenText("InsertBookPages"), platform::AlertStyle::alert);
        alert->addTextField([](QLineEdit* field) {
            field->setPlaceholderText(screenText("PagesPlaceholder"));
            field->setInputMethodHints(Qt::ImhDigitsOnly);
        });
        std::weak_ptr<DetailsViewController> weak = self<DetailsViewController>();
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
        alert->setPreferredAction(0); // Return in the field saves
        present(alert, true);
        return;
    }
    toggleEditor();
}

void DetailsViewController::toggleEditor() {
    if (m_editProgressView->isHidden()) {
        m_editProgressView->show();
    } else {
        m_editProgressView->resignFirstResponder();
        m_editProgressView->hide();
    }
}

void DetailsViewController::pageCountPromptDidSave(const QString& entered) {
    bool ok = false;
    const qlonglong number = entered.trimmed().toLongLong(&ok, 10);
    if (!ok || number < 1)
        return;
    if (presenter)
        presenter->setPageCount(number);
}

std::vector<platform::KeyCommand> DetailsViewController::keyCommands() const {
    if (!presenter)
        return {};
    std::weak_ptr<const DetailsViewController> weak =
        std::dynamic_pointer_cast<const DetailsViewController>(weak_from_this().lock());
    const auto onScreen = [weak](void (DetailsViewController::*action)()) {
        return [weak, action] {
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

void DetailsViewController::didSelectBook(const Book& book) {
    if (presenter)
        presenter->showSeriesBook(book);
}

void DetailsViewController::addDidTap(BubbleListView&) {
    if (presenter)
        presenter->addQuote();
}

void DetailsViewController::bubbleDidSelect(BubbleListView&, const Quote& quote) {
    if (presenter)
        presenter->editQuote(quote);
}

void DetailsViewController::placeholderTextView(PlaceholderTextView&, const std::optional<QString>& text) {
    if (presenter)
        presenter->personalCommentDidChange(text);
}

bool DetailsViewController::placeholderTextViewShouldBeginEditing(PlaceholderTextView& view) {
    // Editing starts only while some of the field lies inside every view around it.
    QRect visible = view.rect();
    for (QWidget* ancestor = view.parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        const QRect mapped(view.mapTo(ancestor, visible.topLeft()), visible.size());
        if (!mapped.intersects(ancestor->rect()))
            return false;
        if (ancestor->isWindow())
            break;
    }
    return true;
}

void DetailsViewController::tagPressed(const QString&, TagView&, TagListView& sender) {
    if (!presenter)
        return;
    if (&sender == m_tagListView)
        presenter->showTags();
    else if (&sender == m_seriesListView)
        presenter->showSeries();
}

// Farewell
// -----------------------------------------------------------------------------------------------------------

void DetailsViewController::tearDown() {
    if (presenter)
        presenter->detachView();
    presenter.reset();
    if (m_shareMenu)
        m_shareMenu->close();
}

} // namespace shelvara

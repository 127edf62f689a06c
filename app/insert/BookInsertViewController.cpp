/*
 * Builds the scrolling book form out of white cards, shows in it what the presenter sends, and
 * passes every edit, tap, shortcut and cover drop back to the presenter. The form keeps no book of
 * its own: a change goes to the presenter, which alters its book and may call a setter here in
 * return. loadView creates the controls, then viewDidLoad configures them and only afterwards
 * attaches the presenter, whose first act is to fill them. Callbacks that may outlive the screen
 * hold it weakly, and tearDown drops the presenter, after which the input handlers do nothing.
 */
#include "app/insert/BookInsertViewController.h"

#include "app/insert/DatePickerButton.h"
#include "app/insert/InsertCoordinator.h"
#include "app/insert/RatingView.h"
#include "app/insert/ReadView.h"
#include "app/shell/controls/BubbleListView.h"
#include "app/shell/controls/ColorHelpers.h"
#include "app/shell/controls/LinkButton.h"
#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/TagView.h"
#include "app/shell/controls/ViewHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"
#include "kit/model/ImageHelpers.h"
#include "kit/model/TextHelpers.h"
#include "platform/core/Clock.h"
#include "platform/core/Localized.h"
#include "platform/core/ProtectedFiles.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QAbstractTextDocumentLayout>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(BookInsertViewController, AppStoryboard::search)

namespace {

using platform::Localized;

const QColor formBackground(242, 242, 247);
constexpr int cardRadius = 16;
// A widget cannot paint outside its own rectangle, so each card keeps this strip free around its
// white area for the shadow.
constexpr int shadowMargin = 4;
// Used for the cover label's fixed size and also for the frame and bounds told to the presenter,
// which scales covers to them; the two must stay equal.
constexpr QSize coverSize(130, 195);
// The widest the column of cards grows; on a wider window the rest becomes empty space on both
// sides.
constexpr int contentWidth = 760;

// A white rounded card with the light card shadow, drawn by itself (no graphics effect over the text
// fields it holds).
class FormCard : public QWidget {
public:
    explicit FormCard(QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        // The inner padding is counted from the white area, so the shadow strip is added to it: 16
        // + 4 = 20 at the sides, 12 + 4 = 16 above and 14 + 4 = 18 below.
        layout->setContentsMargins(16 + shadowMargin, 12 + shadowMargin, 16 + shadowMargin,
                                   14 + shadowMargin);
        layout->setSpacing(8);
    }
    // The cast holds because the constructor installs a QVBoxLayout; a card given another kind of
    // layout would break it.
    QVBoxLayout* body() const { return static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRectF card = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
        // The shadow is painted first, so that the white card covers its inner part and only the
        // rim stays visible.
        ViewHelpers::paintShadow(painter, card, cardRadius, 0.1f, 4, 1);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(card, cardRadius, cardRadius);
    }
};

QLabel* sectionTitle(const QString& key, QWidget* parent) {
    auto* label = new QLabel(Localized::string(key), parent);
    // Plain text keeps QLabel from reading a translation that contains angle brackets as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ScaledFont::system(19, QFont::DemiBold));
    return label;
}

FormCard* titledCard(const QString& titleKey, QWidget* content, QWidget* parent) {
    auto* card = new FormCard(parent);
    card->body()->addWidget(sectionTitle(titleKey, card));
    // Most contents are created without a parent; from here on the card owns them and deletes them
    // with itself.
    content->setParent(card);
    card->body()->addWidget(content);
    return card;
}

void configure(PlaceholderTextView* view, const QString& placeholderKey, const QFont& font) {
    view->setFont(font);
    view->setPlaceholder(Localized::string(placeholderKey));
    view->setNewTextColor(Colors::label());
    view->setPlaceholderColor(QColor(142, 142, 147));
    // No scroll bars are needed, since fitHeight makes the field as tall as its text.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on to the next field instead of typing a tab character into the text.
    view->setTabChangesFocus(true);
    // The layout stretches the field in width only; its height is the one fitHeight sets.
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    view->viewport()->setAutoFillBackground(false);
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    // Comes last, once the font, the placeholder and both colours are in place.
    view->refreshText();
}

void configure(QLineEdit* field, const QString& placeholderKey) {
    field->setFrame(false);
    field->setFont(ScaledFont::system(17));
    field->setPlaceholderText(Localized::string(placeholderKey));
    field->setStyleSheet(QStringLiteral("background: transparent;"));
}

void styleCloud(TagListView* list, bool outlined) {
    list->setTextFont(ScaledFont::system(15));
    list->setPaddingX(10);
    list->setPaddingY(5);
    list->setMarginX(6);
    list->setMarginY(6);
    if (outlined) {
        const QColor tint = Colors::defaultTintColor();
        list->setTagBackgroundColor(Qt::transparent);
        list->setTagHighlightedBackgroundColor(QColor(Qt::transparent));
        list->setTagSelectedBackgroundColor(QColor(Qt::transparent));
        list->setTextColor(tint);
        list->setBorderColor(tint);
        list->setBorderWidth(1);
        list->setRemoveIconLineColor(tint);
    } else {
        list->setTagBackgroundColor(Colors::darkGreen());
        list->setTagHighlightedBackgroundColor(Colors::darkGreen());
        list->setTagSelectedBackgroundColor(Colors::darkGreen());
        list->setTextColor(Qt::white);
    }
}

// The reduced picture that a drop carries: the file it names or the image bytes it holds.
std::optional<QImage> reduced(const QMimeData* data) {
    // Expects data that canHandleDrop has accepted: constFirst below needs at least one URL. A
    // named file is taken first, then encoded image bytes, then a picture already decoded.
    const QSizeF side(InsertCoordinator::pictureSide, InsertCoordinator::pictureSide);
    const qreal scale = ImageHelpers::mainScreenScale();
    if (data->hasUrls())
        return ImageHelpers::downsample(data->urls().constFirst(), side, scale);
    // The formats are tried in the order the source lists them; one that cannot be decoded is
    // passed over for the next, and if none works the decoded picture below is still tried.
    for (const QString& format : data->formats())
        if (format.startsWith(QLatin1String("image/")))
            if (auto image = ImageHelpers::downsample(data->data(format), side, scale))
                return image;
    if (data->hasImage()) {
        // A picture handed over inside this program, already decoded: reduced the same way.
        QImage image = qvariant_cast<QImage>(data->imageData());
        // The cast gives a null image when the variant holds something that is not convertible to
        // a QImage.
        if (image.isNull())
            return std::nullopt;
        // The limit is in pixels, so the side is multiplied by the screen scale. Only the longer
        // edge counts, and smaller pictures are left as they are: with a limit of 1000, 4000 x
        // 3000 becomes 1000 x 750, while 800 x 600 stays.
        const int limit = int(InsertCoordinator::pictureSide * scale);
        if (std::max(image.width(), image.height()) > limit)
            image = image.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    }
    return std::nullopt;
}

} // namespace

BookInsertViewController::BookInsertViewController() {
    setPreferredContentSize(QSize(820, 860));
}

BookInsertViewController::~BookInsertViewController() = default;

// Building the form -------------------------------------------------------------------------------------

QWidget* BookInsertViewController::loadView() {
    // Created without a parent and returned to the caller. Only the structure is built here;
    // fonts, placeholders and delegates follow in setupView, and the book's values when the
    // presenter is attached.
    auto* view = new QWidget;
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, formBackground);
    view->setPalette(palette);
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scrollView = new QScrollArea(view);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    // The page takes the width of the viewport, so the cards narrow and their texts wrap again
    // with the window; this is why the horizontal bar can be off.
    m_scrollView->setWidgetResizable(true);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scrollView);

    // Has no parent until setWidget at the end of this method hands it to the scroll area.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("formPage"));
    page->setAutoFillBackground(true);
    page->setPalette(palette);
    auto* centering = new QHBoxLayout(page);
    centering->setContentsMargins(12, 12, 12, 24);
    auto* column = new QWidget(page);
    column->setMaximumWidth(contentWidth);
    centering->addStretch(1);
    // The factor of 100 against 1 gives the column nearly all the width until it reaches its
    // maximum; then the two stretches share the rest and centre it. With 796 points inside the
    // margins, the column gets 760 and each side 18.
    centering->addWidget(column, 100);
    centering->addStretch(1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // The gap seen between two cards is 12: these 4 plus the shadow strip of 4 at the bottom of
    // one card and at the top of the next.
    layout->setSpacing(4);

    // Cover beside the title and the fill link.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(shadowMargin, shadowMargin, shadowMargin, 8);
    header->setSpacing(20);
    m_bookImageView = new QLabel(column);
    m_bookImageView->setObjectName(QStringLiteral("bookImageView"));
    m_bookImageView->setFixedSize(coverSize);
    m_bookImageView->setAlignment(Qt::AlignCenter);
    // The rule is bound to the object name, so it does not spread to the label's tool tip, which
    // would otherwise inherit the background.
    m_bookImageView->setStyleSheet(
        QStringLiteral("#bookImageView { background: rgb(229, 229, 234); border-radius: 6px; }"));
    m_bookImageView->setCursor(Qt::PointingHandCursor);
    // A QLabel does nothing with drops by itself: this makes Qt deliver the drag events, and
    // eventFilter answers them.
    m_bookImageView->setAcceptDrops(true);
    m_bookImageView->setToolTip(Localized::string(QStringLiteral("SelectImage")));
    // The label owns the effect; eventFilter fetches it back with graphicsEffect() to dim the
    // cover while it is pressed.
    m_bookImageView->setGraphicsEffect(new QGraphicsOpacityEffect(m_bookImageView));
    header->addWidget(m_bookImageView, 0, Qt::AlignTop);
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(8);
    m_titleTextView = new PlaceholderTextView(column);
    titleColumn->addWidget(m_titleTextView);
    m_fillButton = new LinkButton(column);
    titleColumn->addWidget(m_fillButton, 0, Qt::AlignLeft);
    titleColumn->addStretch(1);
    header->addLayout(titleColumn, 1);
    layout->addLayout(header);

    auto* readCard = new FormCard(column);
    m_readView = new ReadView(readCard);
    readCard->body()->addWidget(m_readView);
    layout->addWidget(readCard);

    auto* ratingCard = new FormCard(column);
    m_ratingContainerView = ratingCard;
    m_ratingView = new RatingView(ratingCard);
    ratingCard->body()->addWidget(m_ratingView);
    layout->addWidget(ratingCard);

    // The tag lists and several of the fields below are created without a parent; titledCard gives
    // them to their card.
    m_authorListView = new TagListView;
    layout->addWidget(titledCard(QStringLiteral("Authors"), m_authorListView, column));
    m_categoryListView = new TagListView;
    layout->addWidget(titledCard(QStringLiteral("Categories"), m_categoryListView, column));
    m_tagListView = new TagListView;
    layout->addWidget(titledCard(QStringLiteral("Tags"), m_tagListView, column));
    m_seriesView = new TagListView;
    layout->addWidget(titledCard(QStringLiteral("Series"), m_seriesView, column));
    m_languageView = new TagListView;
    layout->addWidget(titledCard(QStringLiteral("Language"), m_languageView, column));
    m_publisherTextView = new PlaceholderTextView;
    layout->addWidget(titledCard(QStringLiteral("Publisher"), m_publisherTextView, column));

    auto* numbers = new QHBoxLayout;
    // No extra space is needed, since the shadow strips of the two cards already leave 8 between
    // their white areas.
    numbers->setSpacing(0);
    m_pagesTextField = new QLineEdit;
    numbers->addWidget(titledCard(QStringLiteral("Pages"), m_pagesTextField, column), 1);
    // Field and calendar button share one place in the card: setReleaseDate and
    // releaseFieldTouched show one and hide the other.
    auto* release = new QWidget;
    auto* releaseStack = new QVBoxLayout(release);
    releaseStack->setContentsMargins(0, 0, 0, 0);
    m_releaseTextField = new QLineEdit(release);
    m_releaseTextField->setObjectName(QStringLiteral("releaseTextField"));
    releaseStack->addWidget(m_releaseTextField);
    m_datePicker = new DatePickerButton(release);
    m_datePicker->setFont(ScaledFont::system(17));
    m_datePicker->hide();
    releaseStack->addWidget(m_datePicker, 0, Qt::AlignLeft);
    numbers->addWidget(titledCard(QStringLiteral("ReleaseDate"), release, column), 1);
    layout->addLayout(numbers);

    m_isbnTextView = new PlaceholderTextView;
    layout->addWidget(titledCard(QStringLiteral("Isbn"), m_isbnTextView, column));

    auto* descriptionCard = new FormCard(column);
    auto* descriptionHeader = new QHBoxLayout;
    descriptionHeader->addWidget(sectionTitle(QStringLiteral("Description"), descriptionCard), 1);
    m_descriptionCameraButton = new QToolButton(descriptionCard);
    m_descriptionCameraButton->setAutoRaise(true);
    m_descriptionCameraButton->setIcon(
        Icons::icon(QStringLiteral("camera.viewfinder"), Colors::defaultTintColor()));
    m_descriptionCameraButton->setIconSize(QSize(22, 22));
    m_descriptionCameraButton->setToolTip(Localized::string(QStringLiteral("RecognizeDescription")));
    descriptionHeader->addWidget(m_descriptionCameraButton);
    descriptionCard->body()->addLayout(descriptionHeader);
    m_descriptionTextView = new PlaceholderTextView(descriptionCard);
    descriptionCard->body()->addWidget(m_descriptionTextView);
    layout->addWidget(descriptionCard);

    auto* quotesCard = new FormCard(column);
    // Replaces the usual card padding with the bare shadow strip, so that the quote list reaches
    // the edges of the white area.
    quotesCard->body()->setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);
    m_quotesListView = new BubbleListView(quotesCard);
    m_quotesListView->setProperty("cornerRadius", cardRadius); // it fills the card: its corners too
    quotesCard->body()->addWidget(m_quotesListView);
    layout->addWidget(quotesCard);

    m_personalCommentTextView = new PlaceholderTextView;
    layout->addWidget(titledCard(QStringLiteral("PersonalComment"), m_personalCommentTextView, column));
    // Takes up spare height on a tall window, so that the cards stay together at the top.
    layout->addStretch(1);
    // Done after the page has its layout and contents, as QScrollArea requires; the scroll area
    // owns the page from here on.
    m_scrollView->setWidget(page);

    connect(m_fillButton, &QPushButton::clicked, this, [this] { fillDidTap(); });
    connect(m_descriptionCameraButton, &QToolButton::clicked, this, [this] { descriptionCameraDidTap(); });
    // textEdited is sent for the reader's typing only, not for setText, so a page count shown by
    // setPages is not reported back to the presenter as an edit.
    connect(m_pagesTextField, &QLineEdit::textEdited, this,
            [this](const QString& text) { pagesDidEdit(text); });
    connect(m_datePicker, &DatePickerButton::dateChanged, this,
            [this](const QDateTime& date) { releaseDateDidChange(date); });
    // The field is never typed into: a click or a key on it reaches eventFilter, which brings up
    // the calendar button instead.
    m_releaseTextField->setReadOnly(true);
    m_releaseTextField->setCursor(Qt::PointingHandCursor);
    m_releaseTextField->installEventFilter(this);
    m_bookImageView->installEventFilter(this);
    for (PlaceholderTextView* text : {m_titleTextView, m_publisherTextView, m_isbnTextView,
                                      m_descriptionTextView, m_personalCommentTextView}) {
        // The height depends on width and text, so both are watched: the filter refits on a
        // resize, the connection below on every change of the text.
        text->installEventFilter(this);
        connect(text, &QPlainTextEdit::textChanged, this, [this, text] { fitHeight(text); });
    }
    return view;
}

void BookInsertViewController::viewDidLoad() {
    // Must come before attach: the presenter fills the form at once, and setSaveEnabled does
    // nothing while the Save item does not exist, so the first enabled state would be lost.
    setupView();
    if (presenter)
        if (auto self = std::dynamic_pointer_cast<BookDetailsViewProtocol>(weak_from_this().lock()))
            presenter->attach(self);
    registerForKeyboardNotifications();
}

void BookInsertViewController::setupView() {
    // weak_from_this gives nothing before a shared_ptr owns the screen, so this setup cannot move
    // into the constructor: all the delegates would be null.
    auto self = weak_from_this().lock();
    m_readView->setDelegate(std::dynamic_pointer_cast<ReadViewDelegate>(self));
    // A neutral start; the presenter puts in the book's own status and dates when it is attached.
    m_readView->configure(ReadStatus::toRead, std::nullopt, std::nullopt);
    m_bookImageView->clear();
    m_fillButton->setTitle(Localized::string(QStringLiteral("FillMissignFields")));
    m_ratingView->setDelegate(std::dynamic_pointer_cast<RatingViewDelegate>(self));
    m_ratingView->resetIsHidden = false;
    m_ratingView->resetButton()->show();

    configure(m_pagesTextField, QStringLiteral("PagesPlaceholder"));
    configure(m_releaseTextField, QStringLiteral("ReleasePlaceholder"));
    configure(m_titleTextView, QStringLiteral("TitlePlaceholder"), ScaledFont::system(26, QFont::DemiBold));
    configure(m_publisherTextView, QStringLiteral("PublisherPlaceholder"), ScaledFont::system(17));
    configure(m_isbnTextView, QStringLiteral("IsbnPlaceholder"), ScaledFont::system(17));
    configure(m_descriptionTextView, QStringLiteral("DescriptionPlaceholder"), ScaledFont::system(17));
    configure(m_personalCommentTextView, QStringLiteral("InsertComment"), ScaledFont::system(17));
    const auto textDelegate = std::dynamic_pointer_cast<PlaceholderTextViewDelegate>(self);
    for (PlaceholderTextView* text : {m_titleTextView, m_publisherTextView, m_isbnTextView,
                                      m_descriptionTextView, m_personalCommentTextView}) {
        // All five fields report to the same delegate method, placeholderTextView, which tells
        // them apart by address.
        text->setPlaceholderDelegate(textDelegate);
        // Measured after configure, because the height follows from the font set there.
        fitHeight(text);
    }
    const auto cloudDelegate = std::dynamic_pointer_cast<TagListViewDelegate>(self);
    for (TagListView* list :
         {m_authorListView, m_categoryListView, m_tagListView, m_seriesView, m_languageView}) {
        // Only the series is drawn as an outline; the other lists get filled tags.
        styleCloud(list, list == m_seriesView);
        list->setDelegate(cloudDelegate);
    }

    m_quotesListView->setText(Localized::string(QStringLiteral("Quotes")));
    m_quotesListView->setTextColor(Colors::label());
    m_quotesListView->setFont(ScaledFont::system(19, QFont::DemiBold));
    m_quotesListView->setDelegate(std::dynamic_pointer_cast<BubbleListViewDelegate>(self));

    // The screen keeps both bar items, so a strong pointer in their handlers would form a cycle
    // and the screen would never be freed.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    m_cancelBarButtonItem =
        platform::BarButtonItem::withSystemItem(platform::BarButtonItem::SystemItem::cancel, [weak] {
            if (auto screen = std::dynamic_pointer_cast<BookInsertViewController>(weak.lock()))
                screen->cancelDidTap();
        });
    m_saveBarButtonItem =
        platform::BarButtonItem::withSystemItem(platform::BarButtonItem::SystemItem::save, [weak] {
            if (auto screen = std::dynamic_pointer_cast<BookInsertViewController>(weak.lock()))
                screen->saveDidTap();
        });
    navigationItem().setRightBarButtonItems({m_cancelBarButtonItem});
    navigationItem().setLeftBarButtonItems({m_saveBarButtonItem});
}

void BookInsertViewController::fitHeight(PlaceholderTextView* view) {
    if (!view)
        return;
    // The field grows with its text instead of scrolling: the wrapped lines at the field's width.
    const QFontMetrics metrics(view->font());
    // Before the first layout the field has no width of its own yet: a line of the form's width is assumed.
    const int width = view->contentsRect().width() >= 100 ? view->contentsRect().width() : 600;
    // Each paragraph is measured on its own and counts as one line at least, so that empty ones
    // keep their place. With a line spacing of 20, a short paragraph, an empty one and one wrapped
    // to three lines give 20 + 20 + 60 = 100.
    int height = 0;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        // The box is made far taller than any text, so that only the width limits it and the
        // height comes out as what the wrapped lines need.
        const QRect box = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, block.text());
        height += std::max(metrics.lineSpacing(), box.height());
    }
    height = std::max(height, metrics.lineSpacing());
    const QMargins margins = view->contentsMargins();
    // Adds what surrounds the text: the widget's margins, the document's margin above and below,
    // and 4 to spare. A text height of 100 with a document margin of 4 and no widget margins gives
    // 112.
    const int wanted =
        height + margins.top() + margins.bottom() + 2 * int(view->document()->documentMargin()) + 4;
    // Setting the height causes a resize, which comes back here through eventFilter; the
    // comparison ends that round once the height is right.
    if (view->height() != wanted)
        view->setFixedHeight(wanted);
}

// Display -------------------------------------------------------------------------------------------------

void BookInsertViewController::showText(PlaceholderTextView* view, const std::optional<QString>& text) {
    // An empty text counts as no text, so the field shows its placeholder.
    view->setNewText(text && !text->isEmpty() ? text : std::nullopt);
}

void BookInsertViewController::setTitle(const std::optional<QString>& title) {
    showText(m_titleTextView, title);
}

void BookInsertViewController::setPublisher(const std::optional<QString>& publisher) {
    showText(m_publisherTextView, publisher);
}

void BookInsertViewController::setIsbn(const std::optional<QString>& isbn) {
    showText(m_isbnTextView, isbn);
}

void BookInsertViewController::setPersonalComment(const std::optional<QString>& comment) {
    showText(m_personalCommentTextView, comment);
}

void BookInsertViewController::setDescription(const std::optional<QString>& description) {
    // Catalogue descriptions may be markup: shown as their text, read without loading anything.
    if (description && !description->isEmpty() && TextHelpers::isHtml(*description)) {
        m_descriptionTextView->setNewText(TextHelpers::htmlToString(*description));
        return;
    }
    showText(m_descriptionTextView, description);
}

void BookInsertViewController::setPages(const std::optional<QString>& pages) {
    m_pagesTextField->setText(pages.value_or(QString()));
}

void BookInsertViewController::setReleaseDate(const std::optional<QString>& text,
                                              const std::optional<QDateTime>& date) {
    m_releaseTextField->setText(text.value_or(QString()));
    // Without a date the button keeps its old one, which is not seen because the button is hidden
    // below.
    if (date)
        m_datePicker->setDate(*date);
    // The text decides what shows: the field while there is no date, the calendar button after.
    const bool hasText = text && !text->isEmpty();
    // isHidden tells whether the widget itself was hidden, whereas isVisible would also be false
    // while the window is not shown yet, as during the first fill. With a text, a showing field
    // gives false != true and is hidden; with the field already hidden nothing is touched.
    if (m_releaseTextField->isHidden() != hasText)
        m_releaseTextField->setHidden(hasText);
    // The opposite of the field: a hidden button with a text present gives true == true and is
    // shown.
    if (m_datePicker->isHidden() == hasText)
        m_datePicker->setHidden(!hasText);
}

void BookInsertViewController::addAddTag(TagListView* list) {
    // An ordinary tag that looks different. tagPressed ignores which tag was hit, so this one and
    // the real tags open the same picker.
    TagView* add = list->appendTag(Localized::string(QStringLiteral("Add")));
    add->setTagBackgroundColor(Qt::transparent);
    add->setHighlightedBackgroundColor(QColor(Qt::transparent));
    add->setSelectedBackgroundColor(QColor(Qt::transparent));
    add->setBorderColor(Colors::label());
    add->setBorderWidth(1);
    add->setTextColor(Colors::label());
    // Half the height as radius gives fully round ends.
    list->setCornerRadius(list->tagViewHeight() / 2);
}

void BookInsertViewController::fillTagList(TagListView* list, const QList<QString>& titles) {
    // The list is rebuilt from nothing each time, so repeated calls leave neither old tags nor a
    // second Add tag, and Add stays last.
    list->removeAllTagViews();
    for (const QString& title : titles)
        list->appendTag(title);
    addAddTag(list);
}

void BookInsertViewController::fillSingleTag(TagListView* list, const std::optional<QString>& title,
                                             bool isSeries) {
    list->removeAllTagViews();
    // Holds one tag at a time: either the value with a remove button, or Add when there is no
    // value.
    if (!title) {
        addAddTag(list);
        return;
    }
    TagView* tag = list->appendTag(*title);
    tag->setEnableRemoveButton(true);
    // Series tags have no fill, so their remove cross takes the tint of the outline.
    if (isSeries)
        tag->setRemoveIconLineColor(Colors::defaultTintColor());
    // The remove button was switched on after the tag had been placed, so the list is laid out
    // again before its tag height is read.
    list->relayout();
    list->setCornerRadius(list->tagViewHeight() / 2);
}

void BookInsertViewController::authorTagViews(const QList<Author>& authors) {
    QList<QString> names;
    for (const Author& author : authors)
        names.append(author.completeNameSurname());
    fillTagList(m_authorListView, names);
}

void BookInsertViewController::categoryTagViews(const QList<Category>& categories) {
    QList<QString> names;
    for (const Category& category : categories)
        names.append(category.name());
    fillTagList(m_categoryListView, names);
}

void BookInsertViewController::setTags(const QList<Tag>& tags) {
    // Does not go through fillTagList, because each tag here brings its own colour.
    m_tagListView->removeAllTagViews();
    for (const Tag& tag : tags) {
        TagView* bubble = m_tagListView->appendTag(tag.name());
        const std::optional<QColor> color = tag.color();
        bubble->setTagBackgroundColor(color.value_or(Colors::darkGreen()));
        bubble->setHighlightedBackgroundColor(color.value_or(Colors::darkGreen()));
        bubble->setSelectedBackgroundColor(color);
        bubble->setTextColor(color && isDark(*color) ? QColor(Qt::white) : QColor(Qt::black));
    }
    addAddTag(m_tagListView);
}

void BookInsertViewController::setSeries(const std::optional<Series>& series) {
    fillSingleTag(m_seriesView, series ? std::optional<QString>(series->name()) : std::nullopt, true);
}

void BookInsertViewController::setLanguage(const std::optional<QString>& language) {
    // An empty name is treated like a missing one, otherwise a blank tag would appear in place of
    // Add.
    fillSingleTag(m_languageView, language && !language->isEmpty() ? language : std::nullopt, false);
}

void BookInsertViewController::setFillButtonVisible(bool visible) {
    m_fillButton->setVisible(visible);
}

void BookInsertViewController::focusTitle() {
    // The presenter asks for this while the view is still loading, too early for focus, so the
    // wish is kept until viewDidAppear. A screen that is already showing carries it out at once.
    m_focusTitleOnAppear = true;
    if (appearance() == Appearance::appeared)
        viewDidAppear(false);
}

void BookInsertViewController::viewDidAppear(bool) {
    if (!m_focusTitleOnAppear)
        return;
    // The wish is used up once: when the form appears again later, the focus is left where it is.
    m_focusTitleOnAppear = false;
    m_titleTextView->setFocus(Qt::OtherFocusReason);
}

void BookInsertViewController::setReadStatus(ReadStatus readStatus,
                                             const std::optional<QDateTime>& startedDate,
                                             const std::optional<QDateTime>& finishedDate) {
    m_readView->configure(readStatus, startedDate, finishedDate);
}

void BookInsertViewController::setRating(double rating) {
    m_ratingView->rating = rating;
    m_ratingView->update(rating);
}

void BookInsertViewController::setQuotes(const QList<Quote>& quotes) {
    m_quotesListView->update(quotes);
}

void BookInsertViewController::expandQuotes() {
    m_quotesListView->setExpanded(true);
    // The quotes the list already has are handed to it again after it is opened; the presenter
    // calls setQuotes just before this.
    if (const auto& items = m_quotesListView->allItems())
        m_quotesListView->update(*items);
}

void BookInsertViewController::setSaveEnabled(bool enabled) {
    if (m_saveBarButtonItem)
        m_saveBarButtonItem->setEnabled(enabled);
}

void BookInsertViewController::setCoverImage(const std::optional<QImage>& image) {
    m_coverImage = image;
    // A null image is treated like no image and empties the label, leaving its grey background.
    if (!image || image->isNull()) {
        m_bookImageView->clear();
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(*image);
    m_bookImageView->setPixmap(pixmap);
}

QRectF BookInsertViewController::coverFrame() const {
    // The size comes from the constant, not from the label, so it is right even before the first
    // layout; only the position depends on the layout.
    return QRectF(m_bookImageView->pos(), QSizeF(coverSize));
}

QRectF BookInsertViewController::coverBounds() const {
    return QRectF(QPointF(0, 0), QSizeF(coverSize));
}

// Input -----------------------------------------------------------------------------------------------------

void BookInsertViewController::saveDidTap() {
    // Both the Save button and the shortcut end here. The shortcut does not look at the button's
    // state: the presenter itself refuses a book without a title and a second save during the
    // first.
    if (presenter)
        presenter->saveDidTap();
}

void BookInsertViewController::cancelDidTap() {
    if (presenter)
        presenter->cancelDidTap();
}

void BookInsertViewController::fillDidTap() {
    if (presenter)
        presenter->fillDidTap();
}

void BookInsertViewController::descriptionCameraDidTap() {
    if (presenter)
        presenter->descriptionCameraDidTap();
}

void BookInsertViewController::pagesDidEdit(const QString& text) {
    // An empty field is sent as no text, which clears the page count. Other text goes on as typed:
    // "12a" stays in the field, but the presenter stores no page count for it.
    if (presenter)
        presenter->pagesDidChange(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

void BookInsertViewController::releaseFieldTouched() {
    // Touching the empty field shows the calendar button on today, which becomes the release date.
    const QDateTime now = platform::Clock::now();
    m_releaseTextField->hide();
    m_datePicker->show();
    m_datePicker->setDate(now);
    // Today is reported as if it had been picked. The presenter answers with setReleaseDate, which
    // finds field and button already swapped.
    releaseDateDidChange(now);
}

void BookInsertViewController::releaseDateDidChange(const QDateTime& date) {
    if (presenter)
        presenter->releaseDateDidChange(date);
}

void BookInsertViewController::placeholderTextView(PlaceholderTextView& view,
                                                   const std::optional<QString>& text) {
    if (!presenter)
        return;
    // The views are compared by address, as they share one delegate. A missing text means that the
    // field shows its placeholder.
    if (&view == m_titleTextView)
        presenter->titleDidChange(text);
    else if (&view == m_publisherTextView)
        presenter->publisherDidChange(text);
    else if (&view == m_isbnTextView)
        presenter->isbnDidChange(text);
    else if (&view == m_descriptionTextView)
        presenter->descriptionDidChange(text);
    else if (&view == m_personalCommentTextView)
        presenter->personalCommentDidChange(text);
}

void BookInsertViewController::tagPressed(const QString&, TagView&, TagListView& sender) {
    if (!presenter)
        return;
    // Which tag was pressed does not matter, only in which list: every tag opens the picker for
    // the whole list.
    if (&sender == m_tagListView)
        presenter->tagsDidTap();
    else if (&sender == m_seriesView)
        presenter->seriesDidTap();
    else if (&sender == m_authorListView)
        presenter->authorsDidTap();
    else if (&sender == m_categoryListView)
        presenter->categoriesDidTap();
    else if (&sender == m_languageView)
        presenter->languageDidTap();
}

void BookInsertViewController::tagRemoveButtonPressed(const QString&, TagView&, TagListView& sender) {
    if (!presenter)
        return;
    // Only these two lists get remove buttons, from fillSingleTag; authors, categories and tags
    // are taken away in their pickers.
    if (&sender == m_seriesView)
        presenter->seriesRemoveDidTap();
    else if (&sender == m_languageView)
        presenter->languageRemoveDidTap();
}

void BookInsertViewController::addDidTap(BubbleListView&) {
    if (presenter)
        presenter->addQuoteDidTap();
}

void BookInsertViewController::bubbleDidSelect(BubbleListView&, const Quote& quote) {
    if (presenter)
        presenter->quoteDidSelect(quote);
}

void BookInsertViewController::didChangeReadStatus(ReadStatus readStatus) {
    if (presenter)
        presenter->readStatusDidChange(readStatus);
}

void BookInsertViewController::didChangeStartedDate(const std::optional<QDateTime>& date) {
    if (presenter)
        presenter->startedDateDidChange(date);
}

void BookInsertViewController::didChangeFinishedDate(const std::optional<QDateTime>& date) {
    if (presenter)
        presenter->finishedDateDidChange(date);
}

void BookInsertViewController::didChangeRating(double rating) {
    if (presenter)
        presenter->ratingDidChange(rating);
}

std::vector<platform::KeyCommand> BookInsertViewController::keyCommands() const {
    // In a const method weak_from_this would give a pointer to a const screen, on which the
    // commands could not call saveDidTap or cancelDidTap.
    auto* self = const_cast<BookInsertViewController*>(this);
    std::weak_ptr<platform::ViewController> weak = self->weak_from_this();
    // Turns a method into a handler that holds the screen weakly, so a command kept after the
    // screen is gone does nothing.
    auto call = [weak](void (BookInsertViewController::*method)()) {
        return [weak, method] {
            if (auto screen = std::dynamic_pointer_cast<BookInsertViewController>(weak.lock()))
                ((*screen).*method)();
        };
    };
    const QString save = Localized::string(QStringLiteral("Save"));
    const QString dismiss = Localized::string(QStringLiteral("Dismiss"));
    return {platform::KeyCommand{QStringLiteral("S"), platform::KeyCommand::command, save, save,
                                 call(&BookInsertViewController::saveDidTap)},
            platform::KeyCommand{QStringLiteral("W"), platform::KeyCommand::command, dismiss, dismiss,
                                 call(&BookInsertViewController::cancelDidTap)}};
}

// Cover and drops -------------------------------------------------------------------------------------------

bool BookInsertViewController::canHandleDrop(const QMimeData* data) {
    if (!data)
        return false;
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        // One local file is the only list of URLs accepted: two files at once or a web address are
        // refused, even when the drag also carries image data.
        if (urls.size() != 1 || !urls.front().isLocalFile())
            return false;
        // Only a regular file whose name is a picture's (an extension the chooser of pictures offers) is
        // looked into: a pipe would hold the window up until a writer came, and any other file is never
        // opened (the library's file closed again would lose the locks the store holds on it).
        const QString path = urls.front().toLocalFile();
        const QFileInfo file(path);
        // The order matters, as the tests stop at the first that fails and none of them opens the
        // file. The suffix is compared in lower case, so "Cover.JPG" is looked up as "jpg".
        if (!file.isFile() ||
            !QImageReader::supportedImageFormats().contains(file.suffix().toLower().toLatin1()) ||
            platform::ProtectedFiles::contains(path))
            return false;
        // The name alone is not enough: the reader looks at the file's beginning without decoding
        // the whole picture, which suits a check repeated as the drag moves.
        QImageReader reader(path);
        return reader.canRead();
    }
    if (data->hasImage())
        return true;
    // The format names are enough here; whether the bytes can be decoded shows only in reduced,
    // after the drop.
    for (const QString& format : data->formats())
        if (format.startsWith(QLatin1String("image/")))
            return true;
    return false;
}

std::optional<QImage> BookInsertViewController::droppedImage(const QMimeData* data) {
    // Checked again because eventFilter accepts a drop without testing it, and reduced relies on
    // there being exactly one URL when there are any.
    if (!canHandleDrop(data))
        return std::nullopt;
    return reduced(data);
}

void BookInsertViewController::handleDrop(const QMimeData* data) {
    const auto image = droppedImage(data);
    if (!image)
        return; // what cannot be read as one picture is dropped silently
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // The picture is decoded before this point, since the mime data belongs to the drop event and
    // may be gone afterwards. The cover editor is asked for only once the event handler has
    // returned.
    platform::DispatchQueue::main().async([weak, picture = *image] {
        auto screen = std::dynamic_pointer_cast<BookInsertViewController>(weak.lock());
        if (screen && screen->presenter)
            screen->presenter->imageDidDrop(picture);
    });
}

bool BookInsertViewController::eventFilter(QObject* watched, QEvent* event) {
    // A control that is off (while the form saves) takes no click, key or drop, also through this filter:
    // the control itself drops them.
    if (auto* widget = qobject_cast<QWidget*>(watched); widget && !widget->isEnabled()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return ViewController::eventFilter(watched, event);
        // Other events go on to the code below, so a text field that is off is still fitted when
        // it is resized.
        default:
            break;
        }
    }
    if (watched == m_bookImageView) {
        auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(m_bookImageView->graphicsEffect());
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (opacity)
                opacity->setOpacity(0.75);
            return true;
        case QEvent::MouseButtonRelease: {
            // The dimming ends wherever the button is released, also when the pointer has left the
            // cover.
            if (opacity)
                opacity->setOpacity(1);
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Qt sends the release to the widget that took the press, even outside it; moving off
            // the cover before letting go therefore cancels the tap.
            if (m_bookImageView->rect().contains(mouse->position().toPoint()) && presenter)
                presenter->imageDidTap();
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (canHandleDrop(drag->mimeData()) &&
                m_bookImageView->rect().contains(drag->position().toPoint())) {
                // A copy is asked for whatever the source proposes, so that a file manager does
                // not take the drop for a move and remove the file.
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            drop->setDropAction(Qt::CopyAction);
            // Accepted before the picture is read; if handleDrop can make nothing of it, the form
            // simply stays as it was.
            drop->accept();
            handleDrop(drop->mimeData());
            return true;
        }
        default:
            break;
        }
    }
    if (watched == m_releaseTextField) {
        // Clicked, or Space or Enter on it: nothing is typed, the calendar takes over.
        const bool activated =
            event->type() == QEvent::MouseButtonRelease ||
            (event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space ||
                                                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter));
        if (activated) {
            releaseFieldTouched();
            return true;
        }
    }
    // A new width wraps the text differently. The event is not consumed, so the field still
    // handles its own resize.
    if (event->type() == QEvent::Resize)
        if (auto* text = qobject_cast<PlaceholderTextView*>(watched))
            fitHeight(text);
    return ViewController::eventFilter(watched, event);
}

QAbstractScrollArea* BookInsertViewController::scrollView() const {
    return m_scrollView;
}

void BookInsertViewController::tearDown() {
    // The view is detached first, while the presenter can still be reached: a child flow or a
    // running save may keep the presenter alive a little longer, and it must not draw into this
    // screen any more.
    if (presenter)
        presenter->detachView();
    presenter.reset();
}

} // namespace shelvara

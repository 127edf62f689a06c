/*
 * Builds the quote editor's widgets, passes typing and button presses to the presenter, and shows
 * the state the presenter sends back. Loading runs in a fixed order: loadView creates the widgets,
 * setupView adds texts, bar buttons and handlers, and only then is the presenter attached, because
 * it may call the setters at once. Two flags carry state between calls: one mutes change reports
 * while text is set from code, the other remembers a focus request made before the editor was
 * visible. After tearDown the presenter is gone and the gestures do nothing.
 */
#include "app/quotes/InsertBubbleViewController.h"

#include "app/shell/books/BookCellProtocol.h"
#include "app/shell/controls/ColorHelpers.h"
#include "app/shell/controls/LoadingImageView.h"
#include "app/shell/controls/PrimaryButton.h"
#include "app/shell/controls/RoundedPanel.h"
#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/ViewHelpers.h"
#include "app/shell/flow/AppStoryboard.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/NavigationController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(InsertBubbleViewController, AppStoryboard::edit)

using platform::BarButtonItem;
using platform::Localized;

namespace {

constexpr int editorMargin = 20;
// The cover's size serves twice: as the fixed size of the image view and as the size asked of the
// book in showBook. Changing it here keeps both in step.
constexpr int editorCoverWidth = 60;
constexpr int editorCoverHeight = 90;

// Plain text format is set because a QLabel otherwise guesses: a title such as "<b>Dune</b>" would
// be shown bold instead of as written.
QLabel* plainLabel(QWidget* parent, const QFont& font) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

} // namespace

InsertBubbleViewController::InsertBubbleViewController() = default;

InsertBubbleViewController::~InsertBubbleViewController() = default;

// Creates the widget tree only. The children belong to their Qt parents, so the member pointers
// are valid just as long as the returned view. The bubble has the stretch factor and takes the
// spare height, while the book card and the add button keep their own.
QWidget* InsertBubbleViewController::loadView() {
    auto* view = new QWidget;
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, BookCellProtocol::groupedBackground());
    view->setPalette(palette);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(editorMargin, editorMargin, editorMargin, editorMargin);
    layout->setSpacing(editorMargin);

    m_bubbleView = new RoundedPanel(16, false, view);
    m_bubbleView->setObjectName(QStringLiteral("bubbleView"));
    auto* bubbleLayout = new QHBoxLayout(m_bubbleView);
    bubbleLayout->setContentsMargins(14, 14, 14, 14);
    bubbleLayout->setSpacing(14);
    m_lineView = new RoundedPanel(2, false, m_bubbleView);
    m_lineView->setFixedWidth(4);
    m_lineView->setFillColor(Colors::defaultTintColor());
    bubbleLayout->addWidget(m_lineView);
    m_textView = new QPlainTextEdit(m_bubbleView);
    m_textView->setObjectName(QStringLiteral("textView"));
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setFont(ScaledFont::preferred(ScaledFont::TextStyle::body));
    // Neither the editor nor its viewport paints a background, so the bubble's fill shows behind
    // the text; setBubbleColor makes the Base colour transparent for the same reason.
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->setAutoFillBackground(false);
    // Without this Qt adds its own margin around the document, on top of the bubble's 14 pixel
    // padding.
    m_textView->document()->setDocumentMargin(0);
    m_textView->setTabChangesFocus(true);
    bubbleLayout->addWidget(m_textView, 1);
    layout->addWidget(m_bubbleView, 1);

    m_bookContainerView = new RoundedPanel(16, false, view);
    m_bookContainerView->setObjectName(QStringLiteral("bookContainerView"));
    m_bookContainerView->setFillColor(BookCellProtocol::secondaryGroupedBackground());
    auto* bookLayout = new QHBoxLayout(m_bookContainerView);
    bookLayout->setContentsMargins(16, 16, 16, 16);
    bookLayout->setSpacing(16);
    m_bookLoadingImageView = new LoadingImageView(m_bookContainerView);
    m_bookLoadingImageView->setFixedSize(editorCoverWidth, editorCoverHeight);
    bookLayout->addWidget(m_bookLoadingImageView, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_bookTitleLabel = plainLabel(m_bookContainerView, ScaledFont::system(17, QFont::DemiBold));
    m_bookAuthorsLabel = plainLabel(m_bookContainerView, ScaledFont::preferred(ScaledFont::TextStyle::callout));
    QPalette secondary = m_bookAuthorsLabel->palette();
    secondary.setColor(QPalette::WindowText, BookCellProtocol::secondaryText());
    m_bookAuthorsLabel->setPalette(secondary);
    texts->addWidget(m_bookTitleLabel);
    texts->addWidget(m_bookAuthorsLabel);
    // Takes the height left beside the cover, so that title and authors stay at the top.
    texts->addStretch(1);
    bookLayout->addLayout(texts, 1);
    layout->addWidget(m_bookContainerView);

    m_addContainerView = new QWidget(view);
    m_addContainerView->setObjectName(QStringLiteral("addContainerView"));
    auto* addLayout = new QHBoxLayout(m_addContainerView);
    addLayout->setContentsMargins(0, 0, 0, 0);
    m_addButton = new PrimaryButton(m_addContainerView);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    addLayout->addWidget(m_addButton);
    layout->addWidget(m_addContainerView);
    return view;
}

void InsertBubbleViewController::viewDidLoad() {
    if (auto navigation = navigationController())
        configureNavigationBar(*navigation, BookCellProtocol::groupedBackground());
    setupView();
    // The presenter must be set before the view loads. Without one the screen still loads, but
    // shows neither book card nor add button.
    if (presenter)
        if (auto self = std::dynamic_pointer_cast<InsertBubbleViewProtocol>(weak_from_this().lock()))
            presenter->attach(self);
}

void InsertBubbleViewController::setupView() {
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // Wraps an action in a callback that holds the screen weakly. The screen owns its bar buttons,
    // so a strong pointer in their callbacks would keep both alive for good. Locking it for the
    // call also keeps the screen alive until the action returns.
    auto on = [weak](void (InsertBubbleViewController::*action)()) {
        return [weak, action] {
            if (auto self = std::dynamic_pointer_cast<InsertBubbleViewController>(weak.lock()))
                (self.get()->*action)();
        };
    };
    m_cameraBarButtonItem = BarButtonItem::withImage(Icons::camera(), BarButtonItem::Style::done,
                                                     on(&InsertBubbleViewController::cameraDidTap));
    m_cameraBarButtonItem->setToolTip(Localized::string(QStringLiteral("RecognizeText")));
    m_shareBarButtonItem =
        BarButtonItem::withImage(Icons::icon(QStringLiteral("square.and.arrow.up")), BarButtonItem::Style::plain,
                                 on(&InsertBubbleViewController::shareDidTap));
    m_shareBarButtonItem->setToolTip(Localized::string(QStringLiteral("Share")));
    m_deleteBarButtonItem = BarButtonItem::withImage(Icons::icon(QStringLiteral("trash"), QColor(255, 59, 48)),
                                                     BarButtonItem::Style::done,
                                                     on(&InsertBubbleViewController::deleteDidTap));
    m_deleteBarButtonItem->setToolTip(Localized::string(QStringLiteral("Delete")));
    navigationItem().setRightBarButtonItems({m_shareBarButtonItem, m_cameraBarButtonItem, m_deleteBarButtonItem});

    ViewHelpers::addCardShadow(m_bubbleView, 16);
    ViewHelpers::addCardShadow(m_bookContainerView, 16);
    // Card and add button both start hidden; the first showBook call decides which one appears.
    m_bookContainerView->hide();
    m_addButton->setText(Localized::string(QStringLiteral("AddBook")));
    connect(m_addButton, &QPushButton::clicked, this, [this] { addBookDidTap(); });
    m_addContainerView->hide();
    // QPlainTextEdit also sends this signal when setText replaces the content, hence the flag:
    // only changes that did not come from the presenter are reported to it.
    connect(m_textView, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingText && presenter)
            presenter->textDidChange(m_textView->toPlainText());
    });
}

void InsertBubbleViewController::viewWillAppear(bool) {
    sizeNavigationBarToFitLater(*this);
}

void InsertBubbleViewController::viewDidAppear(bool) {
    if (m_focusPending)
        focusTextIfEmpty();
}

// Takes the keyboard focus if the text is empty, or puts the request off while the editor is not
// visible. For a new quote, setText with an empty string during loading leaves the flag true;
// viewDidAppear calls again, the editor is now visible, the flag drops and the focus is set. Text
// that arrived in between leaves the focus alone.
void InsertBubbleViewController::focusTextIfEmpty() {
    m_focusPending = !m_textView->isVisible();
    if (!m_focusPending && m_textView->toPlainText().isEmpty())
        m_textView->setFocus(Qt::OtherFocusReason);
}

// InsertBubbleViewProtocol ----------------------------------------------------------------------------------

void InsertBubbleViewController::setText(const std::optional<QString>& text) {
    // The presenter may call a setter before the view exists; the widget pointers are null until
    // it is loaded.
    loadViewIfNeeded();
    // setPlainText sends textChanged before it returns, so the flag must enclose exactly this
    // call. It also resets the cursor and the undo history, so this is no way to echo back what
    // the user types.
    m_settingText = true;
    m_textView->setPlainText(text.value_or(QString()));
    m_settingText = false;
    // No text and empty text look the same but differ here: only the empty string asks for the
    // focus.
    if (text && text->isEmpty())
        focusTextIfEmpty();
}

// Picks the text colour to suit the bubble: white on a dark fill, black on a light one or when
// there is no colour, in which case isDark is not asked.
void InsertBubbleViewController::setBubbleColor(const std::optional<QColor>& color) {
    loadViewIfNeeded();
    m_bubbleView->setFillColor(color);
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Text, color && isDark(*color) ? QColor(Qt::white) : QColor(Qt::black));
    palette.setColor(QPalette::Base, Qt::transparent);
    m_textView->setPalette(palette);
}

// Shows either the card or the add button, never both. Without a book the labels keep their old
// content, hidden with the card.
void InsertBubbleViewController::showBook(const std::optional<Book>& book) {
    loadViewIfNeeded();
    m_addContainerView->setVisible(!book);
    m_bookContainerView->setVisible(book.has_value());
    if (!book)
        return;
    m_bookTitleLabel->setText(book->title.value_or(QString()));
    m_bookAuthorsLabel->setText(book->authors().value_or(QString()));
    // Clears the previous book's cover, which would otherwise stand beside the new title until the
    // new image arrives, or for good if loading fails.
    m_bookLoadingImageView->setImage(std::nullopt);
    // The id marks which book the card shows and must be set before the image is requested. If
    // book A is replaced by B while A's cover loads, the late result carries A, the label says B,
    // and the image is dropped.
    m_bookTitleLabel->setProperty("bookId", book->id);
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    const QSizeF size(editorCoverWidth, editorCoverHeight);
    book->getImageOrPlaceholder(size, QRectF(QPointF(0, 0), size), [weak, id = book->id](Book::ImageResult result) {
        if (!result)
            return;
        // Widgets may be touched only on the main thread, so the image is handed over there, and
        // the screen is looked up and the id compared at that moment.
        platform::DispatchQueue::main().async([weak, id, image = result->second] {
            auto self = std::dynamic_pointer_cast<InsertBubbleViewController>(weak.lock());
            // A cover that arrives after another book was chosen is not shown.
            if (!self || self->m_bookTitleLabel->property("bookId").toString() != id)
                return;
            self->m_bookLoadingImageView->setImage(image);
            ViewHelpers::addCardShadow(self->m_bookLoadingImageView, 0);
        });
    });
}

// Replaces the button with a new one instead of altering it, since save and close are different
// system items. Other items on the left keep their order behind it.
void InsertBubbleViewController::updateSaveButton(bool isChanged, bool isEnabled) {
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto items = navigationItem().leftBarButtonItems();
    // Has to come before the member is reassigned: the old button is found by its pointer, and
    // would otherwise stay in the bar beside the new one.
    std::erase(items, m_saveBarButtonItem);
    m_saveBarButtonItem = BarButtonItem::withSystemItem(
        isChanged ? BarButtonItem::SystemItem::save : BarButtonItem::SystemItem::close, [weak] {
            if (auto self = std::dynamic_pointer_cast<InsertBubbleViewController>(weak.lock()))
                self->saveDidTap();
        });
    m_saveBarButtonItem->setEnabled(isEnabled);
    items.insert(items.begin(), m_saveBarButtonItem);
    navigationItem().setLeftBarButtonItems(items);
}

void InsertBubbleViewController::showLeftTitle(const QString& title) {
    setLeftTitle(navigationItem(), title);
}

// Detaches first, while the presenter is still held, then lets it go. A button pressed afterwards
// finds no presenter and does nothing.
void InsertBubbleViewController::tearDown() {
    if (presenter)
        presenter->detachView();
    presenter.reset();
}

// Actions ---------------------------------------------------------------------------------------------------

void InsertBubbleViewController::saveDidTap() {
    // The flow may end during the call and tear this screen down: the presenter is held until it returns.
    if (const auto keep = presenter)
        keep->save();
}

void InsertBubbleViewController::deleteDidTap() {
    // The local copy outlasts the reset in tearDown, so a deletion that closes the editor does not
    // destroy the presenter in the middle of its own method.
    if (const auto keep = presenter)
        keep->deleteQuote();
}

void InsertBubbleViewController::shareDidTap() {
    if (const auto keep = presenter)
        keep->share();
}

void InsertBubbleViewController::cameraDidTap() {
    if (const auto keep = presenter)
        keep->recognizeText();
}

// The add button that leads here is visible only while the quote has no book.
void InsertBubbleViewController::addBookDidTap() {
    if (const auto keep = presenter)
        keep->selectBook();
}

} // namespace shelvara

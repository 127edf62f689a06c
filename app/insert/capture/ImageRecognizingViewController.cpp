/*
 * Shows the recognised text in an editable card, with a busy sign that takes the text's place
 * while a picture is read. loadView makes the widgets; viewDidLoad connects them, creates the bar
 * items and then attaches the screen to the presenter, which drives the title, the text, the busy
 * sign and the state of Save. Edits and taps go back to the presenter. m_settingText tells the
 * reader's edits from text the presenter sets, and only the former are reported.
 */
#include "app/insert/capture/ImageRecognizingViewController.h"

#include "app/shell/controls/LinkButton.h"
#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/SpinnerView.h"
#include "app/shell/controls/ViewHelpers.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "kit/model/Colors.h"
#include "platform/core/Localized.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace shelvara {

// Registered under the storyboard that ImageRecognizingCoordinator instantiates the screen from.
SHELVARA_REGISTER_SCREEN(ImageRecognizingViewController, AppStoryboard::edit)

ImageRecognizingViewController::ImageRecognizingViewController() {
    // The coordinator reads this size for the sheet before it pushes the screen.
    setPreferredContentSize(QSize(620, 560));
}

ImageRecognizingViewController::~ImageRecognizingViewController() = default;

QWidget* ImageRecognizingViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("imageRecognizing"));
    // A plain QWidget need not paint its background; with this on, it is filled with the palette's
    // Window colour set below.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Colors::systemGray6());
    view->setPalette(palette);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    m_textContainerView = new QFrame(view);
    m_textContainerView->setObjectName(QStringLiteral("textContainerView"));
    // The selector by object name keeps the white background and the round corners on the card; a
    // rule without it would also apply to the widgets inside.
    m_textContainerView->setStyleSheet(
        QStringLiteral("#textContainerView { background: white; border-radius: 16px; }"));
    auto* card = new QVBoxLayout(m_textContainerView);
    card->setContentsMargins(14, 12, 14, 12);
    m_textView = new QPlainTextEdit(m_textContainerView);
    m_textView->setFrameShape(QFrame::NoFrame);
    // Transparent, so that the card's white and its rounded corners show through the text field.
    m_textView->setStyleSheet(QStringLiteral("background: transparent;"));
    m_textView->setFont(ScaledFont::system(17));
    card->addWidget(m_textView);

    // The busy sign covers the card while a picture is read.
    m_busyView = new QWidget(m_textContainerView);
    auto* busy = new QHBoxLayout(m_busyView);
    busy->addStretch();
    m_spinner = new SpinnerView(m_busyView);
    m_spinner->setFixedSize(28, 28);
    busy->addWidget(m_spinner);
    auto* busyLabel = new QLabel(platform::Localized::string(QStringLiteral("RecognizingText")), m_busyView);
    busyLabel->setTextFormat(Qt::PlainText);
    busyLabel->setFont(ScaledFont::system(15));
    busy->addWidget(busyLabel);
    busy->addStretch();
    // The busy view shares the card's layout with the text field. A hidden widget takes no room
    // there, so whichever of the two is visible fills the card.
    card->addWidget(m_busyView);
    m_busyView->hide();
    layout->addWidget(m_textContainerView, 1);

    m_button = new LinkButton(view);
    layout->addWidget(m_button, 0, Qt::AlignLeft);
    return view;
}

void ImageRecognizingViewController::viewDidLoad() {
    // Must come before attach: the presenter answers with setSaveEnabled at once, and that call is
    // lost while the Save item does not exist.
    setUpInterface();
    if (presenter)
        if (auto self = std::dynamic_pointer_cast<ImageRecognizingViewProtocol>(weak_from_this().lock()))
            presenter->attach(self);
}

void ImageRecognizingViewController::setUpInterface() {
    ViewHelpers::addCardShadow(m_textContainerView, 16);
    m_button->setTintColor(Colors::defaultTintColor());
    m_button->setTitle(platform::Localized::string(QStringLiteral("TakePicture")));
    connect(m_button, &QPushButton::clicked, this, [this] { takePhotoDidTap(); });
    // Cleared before the signal is connected, so this does not count as an edit.
    m_textView->clear();
    connect(m_textView, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingText && presenter)
            presenter->textDidChange(m_textView->toPlainText());
    });

    // The closures hold the screen weakly, because the screen keeps the items that own them;
    // strong pointers would keep it alive for good.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    m_saveBarButtonItem =
        platform::BarButtonItem::withSystemItem(platform::BarButtonItem::SystemItem::save, [weak] {
            if (auto screen = std::dynamic_pointer_cast<ImageRecognizingViewController>(weak.lock()))
                screen->saveDidTap();
        });
    m_cancelBarButtonItem =
        platform::BarButtonItem::withSystemItem(platform::BarButtonItem::SystemItem::cancel, [weak] {
            if (auto screen = std::dynamic_pointer_cast<ImageRecognizingViewController>(weak.lock()))
                screen->cancelDidTap();
        });
    auto left = navigationItem().leftBarButtonItems();
    // Save goes in front of whatever is already at the left of the bar, and those items are kept.
    left.insert(left.begin(), m_saveBarButtonItem);
    navigationItem().setLeftBarButtonItems(left);
    navigationItem().setRightBarButtonItems({m_cancelBarButtonItem});
}

void ImageRecognizingViewController::viewWillAppear(bool) {
    sizeNavigationBarToFitLater(*this);
}

void ImageRecognizingViewController::viewDidAppear(bool) {
    // Passed on at each appearance; the presenter itself sees to it that only the first one opens
    // the chooser.
    if (presenter)
        presenter->viewDidAppear();
}

void ImageRecognizingViewController::showTitle(const QString& title) {
    setLeftTitle(navigationItem(), title);
}

void ImageRecognizingViewController::setText(const QString& text) {
    if (!m_textView)
        return;
    // setPlainText emits textChanged before it returns, so the flag has to be up around it.
    // Otherwise the empty text set at the start of a recognition would come back as an edit,
    // become the current text and enable Save.
    m_settingText = true;
    m_textView->setPlainText(text);
    m_settingText = false;
}

void ImageRecognizingViewController::setSaveEnabled(bool enabled) {
    if (m_saveBarButtonItem)
        m_saveBarButtonItem->setEnabled(enabled);
}

void ImageRecognizingViewController::showRecognizing(bool recognizing) {
    if (!m_busyView)
        return;
    // The text field and the busy sign are never shown together, and no further picture can be
    // asked for with the button while one is being read.
    m_busyView->setVisible(recognizing);
    m_textView->setVisible(!recognizing);
    m_button->setEnabled(!recognizing);
}

void ImageRecognizingViewController::saveDidTap() {
    // The item's state is checked too, so a call that does not come from the button cannot save
    // while Save is disabled.
    if (presenter && m_saveBarButtonItem && m_saveBarButtonItem->isEnabled())
        presenter->save();
}

void ImageRecognizingViewController::cancelDidTap() {
    if (presenter)
        presenter->cancel();
}

void ImageRecognizingViewController::takePhotoDidTap() {
    if (presenter)
        presenter->takePhoto();
}

void ImageRecognizingViewController::tearDown() {
    // Detaching makes the presenter forget the view, so a recognition that ends later no longer
    // reaches this screen.
    if (presenter)
        presenter->detachView();
    presenter.reset();
}

} // namespace shelvara

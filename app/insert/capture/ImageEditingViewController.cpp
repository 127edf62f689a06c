/*
 * Builds and runs the crop screen: the picture view with its zoom buttons, the bar's Save and
 * Cancel, and the calls to the presenter. loadView makes the widgets, viewDidLoad wires them and
 * attaches the screen to the presenter, and show() brings the picture in. Zooming stays between
 * the buttons and the picture view, while Save and Cancel go out through the presenter.
 * updateZoomButtons derives the state of plus, minus and Save from the picture view, so it runs
 * after a new picture and on zoomChanged.
 */
#include "app/insert/capture/ImageEditingViewController.h"

#include "app/insert/capture/CropImageView.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(ImageEditingViewController, AppStoryboard::edit)

namespace {

// tipKey is a localization key, not the text itself. The parent owns the button, so nobody has to
// delete it.
QToolButton* zoomButton(const QString& symbol, const QString& tipKey, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(Icons::icon(symbol, Colors::defaultTintColor()));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(44, 36);
    button->setAutoRaise(true);
    button->setToolTip(platform::Localized::string(tipKey));
    return button;
}

} // namespace

ImageEditingViewController::ImageEditingViewController() {
    // Set in the constructor, so that the size can be read before the view is loaded.
    setPreferredContentSize(QSize(560, 700));
}

ImageEditingViewController::~ImageEditingViewController() = default;

QWidget* ImageEditingViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("imageEditing"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(8);
    m_imageView = new CropImageView(view);
    // Stretch 1 gives the spare height to the picture: in a view 700 high, 700 - 8 (margin) - 8
    // (spacing) - 36 (buttons) leaves 648.
    layout->addWidget(m_imageView, 1);
    auto* zoom = new QHBoxLayout;
    zoom->setSpacing(24);
    zoom->addStretch();
    m_minusButton = zoomButton(QStringLiteral("minus"), QStringLiteral("ZoomOut"), view);
    m_plusButton = zoomButton(QStringLiteral("plus"), QStringLiteral("ZoomIn"), view);
    zoom->addWidget(m_minusButton);
    zoom->addWidget(m_plusButton);
    zoom->addStretch();
    layout->addLayout(zoom);
    return view;
}

void ImageEditingViewController::viewDidLoad() {
    connect(m_plusButton, &QToolButton::clicked, this, [this] { plusDidTap(); });
    connect(m_minusButton, &QToolButton::clicked, this, [this] { minusDidTap(); });
    connect(m_imageView, &CropImageView::zoomChanged, this, [this] { updateZoomButtons(); });
    // The bar items must exist before updateZoomButtons runs: it skips a missing Save item and so
    // could not turn it off while there is no picture.
    setUpNavigationBar();
    updateZoomButtons();
    // Attaching comes last, so a presenter that calls show() at once finds the widgets and bar
    // items ready.
    if (presenter)
        if (auto self = std::dynamic_pointer_cast<ImageEditingViewProtocol>(weak_from_this().lock()))
            presenter->attach(self);
}

void ImageEditingViewController::setUpNavigationBar() {
    // The screen keeps the items and the items keep their closures; a strong pointer in a closure
    // would close that circle and the screen would never be freed.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    m_saveBarButtonItem = platform::BarButtonItem::withTitle(
        platform::Localized::string(QStringLiteral("Save")), platform::BarButtonItem::Style::done, [weak] {
            if (auto screen = std::dynamic_pointer_cast<ImageEditingViewController>(weak.lock()))
                screen->saveDidTap();
        });
    m_cancelBarButtonItem =
        platform::BarButtonItem::withSystemItem(platform::BarButtonItem::SystemItem::cancel, [weak] {
            if (auto screen = std::dynamic_pointer_cast<ImageEditingViewController>(weak.lock()))
                screen->cancelDidTap();
        });
    navigationItem().setLeftBarButtonItems({m_saveBarButtonItem});
    setLeftTitle(navigationItem(), platform::Localized::string(QStringLiteral("EditImage")));
    navigationItem().setRightBarButtonItems({m_cancelBarButtonItem});
}

void ImageEditingViewController::viewWillAppear(bool) {
    sizeNavigationBarToFitLater(*this);
}

void ImageEditingViewController::viewDidAppear(bool) {
    if (presenter)
        presenter->viewDidAppear();
}

QRectF ImageEditingViewController::imageFrame() const {
    // Empty until the view is loaded; after that the rectangle is in the parent view's
    // coordinates, as QWidget::geometry gives it.
    return m_imageView ? QRectF(m_imageView->geometry()) : QRectF();
}

void ImageEditingViewController::show(const QImage& image) {
    if (m_imageView)
        m_imageView->setImage(image);
    updateZoomButtons();
}

void ImageEditingViewController::updateZoomButtons() {
    // The zoom buttons are made in loadView together with m_imageView, so this one check covers
    // them too.
    if (!m_imageView)
        return;
    const bool shown = m_imageView->hasImage();
    // The comparisons are strict: at exactly maximumZoom plus goes off, at exactly minimumZoom
    // minus does.
    m_plusButton->setEnabled(shown && m_imageView->zoom() < CropGeometry::maximumZoom);
    m_minusButton->setEnabled(shown && m_imageView->zoom() > CropGeometry::minimumZoom);
    if (m_saveBarButtonItem)
        m_saveBarButtonItem->setEnabled(shown);
}

void ImageEditingViewController::plusDidTap() {
    if (m_imageView)
        m_imageView->zoomIn();
}

void ImageEditingViewController::minusDidTap() {
    if (m_imageView)
        m_imageView->zoomOut();
}

void ImageEditingViewController::saveDidTap() {
    // Checked here as well as through the button's state, because the method is public and can be
    // called without a tap.
    if (!m_imageView || !m_imageView->hasImage())
        return;
    const auto cropped = m_imageView->croppedImage();
    if (!cropped) {
        // Nothing of the picture is under the frame: the picture stays for another try.
        using platform::Localized;
        showAlert(Localized::string(QStringLiteral("Attention")),
                  Localized::string(QStringLiteral("CropOutsidePicture")),
                  {platform::AlertAction::make(Localized::string(QStringLiteral("Ok")),
                                               platform::AlertAction::Style::defaultStyle)},
                  platform::AlertStyle::alert);
        return;
    }
    if (presenter)
        presenter->save(*cropped);
}

void ImageEditingViewController::cancelDidTap() {
    if (presenter)
        presenter->cancel();
}

void ImageEditingViewController::tearDown() {
    // The presenter lets go of the view before the screen lets go of the presenter; later taps on
    // Save or Cancel then find no presenter and do nothing.
    if (presenter)
        presenter->detachView();
    presenter.reset();
}

} // namespace shelvara

/*
 * Decides which picture the cover editor shows and reports how the editing ends. A picture given
 * at the start is shown on attach; without one, the first appearance opens the chooser. The chosen
 * file is read on a background queue and the result is handled on the main thread, where it is
 * shown or ends in an alert. Cancelling the chooser, or losing the view meanwhile, cancels the
 * editing.
 */
#include "app/insert/capture/ImageEditingPresenter.h"

#include "app/insert/capture/WeakImageEditing.h"
#include "app/shell/flow/OnMain.h"
#include "kit/model/ImageHelpers.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"

namespace shelvara {

ImageEditingPresenter::ImageEditingPresenter(std::weak_ptr<ImageEditing> coordinator,
                                             std::optional<QImage> image)
    : m_coordinator(std::make_shared<WeakImageEditing>(std::move(coordinator))), m_image(std::move(image)) {
    // A null image counts as no picture, so m_image is either absent or drawable and viewDidAppear
    // can test it alone.
    if (m_image && m_image->isNull())
        m_image.reset();
}

void ImageEditingPresenter::attach(const std::shared_ptr<ImageEditingViewProtocol>& view) {
    m_view = view;
    if (view && m_image)
        view->show(*m_image);
}

void ImageEditingPresenter::detachView() {
    m_view.reset();
}

void ImageEditingPresenter::viewDidAppear() {
    if (m_image || m_askedForPicture)
        return;
    // Set before the chooser is opened, so another appearance, during or after it, does not ask
    // again.
    m_askedForPicture = true;
    m_coordinator->presentImagePicker(shared_from_this());
}

void ImageEditingPresenter::save(const QImage& image) {
    m_coordinator->finish(image);
}

void ImageEditingPresenter::cancel() {
    m_coordinator->cancel();
}

void ImageEditingPresenter::didPickImage(const QUrl& file) {
    if (!m_view.lock()) {
        cancel();
        return;
    }
    const QSizeF box(pictureSide, pictureSide);
    // Read here and captured by value, as are the file and the box, so the background work touches
    // no state of the presenter.
    const qreal scale = ImageHelpers::mainScreenScale();
    std::weak_ptr<ImageEditingPresenter> weak = weak_from_this();
    platform::DispatchQueue::global().async([weak, file, box, scale] {
        const auto picture = ImageHelpers::downsample(file, box, scale);
        onMain(weak, [picture](ImageEditingPresenter& self) {
            // Looked up again, because the view may have gone while the file was being read.
            auto view = self.m_view.lock();
            if (!view) {
                self.cancel();
                return;
            }
            if (!picture) {
                // Told why, then the editing ends as if the chooser had been cancelled.
                using platform::Localized;
                // The alert's action holds the presenter weakly, so an open alert does not keep it
                // alive; if it is gone, the button does nothing.
                std::weak_ptr<ImageEditingPresenter> weakSelf = self.weak_from_this();
                view->showAlert(Localized::string(QStringLiteral("Attention")),
                                Localized::string(QStringLiteral("ImageNotReadable")),
                                {platform::AlertAction::make(Localized::string(QStringLiteral("Ok")),
                                                             platform::AlertAction::Style::defaultStyle,
                                                             [weakSelf] {
                                                                 if (auto presenter = weakSelf.lock())
                                                                     presenter->cancel();
                                                             })},
                                platform::AlertStyle::alert);
                return;
            }
            // Remembered, so a later appearance does not open the chooser and a view attached
            // afterwards is given this picture.
            self.m_image = *picture;
            view->show(*picture);
        });
    });
}

void ImageEditingPresenter::imagePickerDidCancel() {
    cancel();
}

} // namespace shelvara

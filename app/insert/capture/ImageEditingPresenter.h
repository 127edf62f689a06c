#pragma once
// The presenter of the cover crop editor: shows the picture it was given, or asks the reader for one once
// its screen is on screen and reads it reduced (never at full size, within the image reader's allocation
// limit). A cancelled chooser ends the editing; a file that is no picture is explained first. Save and
// Cancel go to the flow.

#include "app/insert/capture/ImageEditing.h"
#include "app/insert/capture/ImageEditingPresenterProtocol.h"
#include "app/insert/capture/ImagePickerDelegate.h"
#include "app/shell/flow/ImageEditingCoordinatorDelegate.h"

#include <QImage>
#include <memory>
#include <optional>

namespace shelvara {

class ImageEditingPresenter : public ImageEditingPresenterProtocol,
                              public ImagePickerDelegate,
                              public std::enable_shared_from_this<ImageEditingPresenter> {
public:
    ImageEditingPresenter(std::weak_ptr<ImageEditing> coordinator, std::optional<QImage> image);

    const std::optional<QImage>& image() const { return m_image; }

    void attach(const std::shared_ptr<ImageEditingViewProtocol>& view) override;
    void detachView() override;
    void viewDidAppear() override;
    void save(const QImage& image) override;
    void cancel() override;

    // ImagePickerDelegate
    void didPickImage(const QUrl& file) override;
    void imagePickerDidCancel() override;

    // The largest side, in points, a picked picture is read at (times the screen's scale).
    static constexpr double pictureSide = ImageEditingCoordinatorDelegate::pictureSide;

private:
    std::shared_ptr<ImageEditing> m_coordinator;
    std::optional<QImage> m_image;
    std::weak_ptr<ImageEditingViewProtocol> m_view;
    bool m_askedForPicture = false;
};

} // namespace shelvara

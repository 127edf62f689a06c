#pragma once
// The cover crop editor: the picture under a fixed crop frame in the cover's shape, zoom buttons under it,
// Save and the title at the left of the bar and Cancel at the right. Save cuts out the part of the picture
// under the frame and hands it to the presenter; a frame that covers none of the picture keeps the picture
// and says so.

#include "app/insert/capture/ImageEditingPresenterProtocol.h"
#include "app/insert/capture/ImageEditingViewProtocol.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

#include <memory>

class QToolButton;

namespace shelvara {

class CropImageView;

class ImageEditingViewController : public platform::ViewController, public ImageEditingViewProtocol {
    Q_OBJECT
public:
    ImageEditingViewController();
    ~ImageEditingViewController() override;

    // Set by the coordinator before the view loads; dropped by tearDown.
    std::shared_ptr<ImageEditingPresenterProtocol> presenter;

    // ImageEditingViewProtocol
    QRectF imageFrame() const override;
    void show(const QImage& image) override;
    void tearDown() override;

    void saveDidTap();
    void cancelDidTap();
    void plusDidTap();
    void minusDidTap();

    CropImageView* imageView() const { return m_imageView; }
    QToolButton* plusButton() const { return m_plusButton; }
    QToolButton* minusButton() const { return m_minusButton; }
    std::shared_ptr<platform::BarButtonItem> saveBarButtonItem() const { return m_saveBarButtonItem; }
    std::shared_ptr<platform::BarButtonItem> cancelBarButtonItem() const { return m_cancelBarButtonItem; }

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void setUpNavigationBar();
    void updateZoomButtons();

    CropImageView* m_imageView = nullptr;
    QToolButton* m_plusButton = nullptr;
    QToolButton* m_minusButton = nullptr;
    std::shared_ptr<platform::BarButtonItem> m_saveBarButtonItem;
    std::shared_ptr<platform::BarButtonItem> m_cancelBarButtonItem;
};

} // namespace shelvara

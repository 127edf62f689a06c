#pragma once
// The text recognition screen: the text read from a picture in a card, to edit before it is kept; a link
// to take another picture; a busy sign while a picture is read; Save and the title at the left of the bar,
// Cancel at the right. It forwards every edit and tap to its presenter.

#include "app/insert/capture/ImageRecognizingPresenterProtocol.h"
#include "app/insert/capture/ImageRecognizingViewProtocol.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

#include <memory>

class QFrame;
class QLabel;
class QPlainTextEdit;

namespace shelvara {

class LinkButton;
class SpinnerView;

class ImageRecognizingViewController : public platform::ViewController, public ImageRecognizingViewProtocol {
    Q_OBJECT
public:
    ImageRecognizingViewController();
    ~ImageRecognizingViewController() override;

    // Set by the coordinator before the view loads; dropped by tearDown.
    std::shared_ptr<ImageRecognizingPresenterProtocol> presenter;

    // ImageRecognizingViewProtocol
    void showTitle(const QString& title) override;
    void setText(const QString& text) override;
    void setSaveEnabled(bool enabled) override;
    void showRecognizing(bool recognizing) override;
    void tearDown() override;

    void saveDidTap();
    void cancelDidTap();
    void takePhotoDidTap();

    QPlainTextEdit* textView() const { return m_textView; }
    LinkButton* button() const { return m_button; }
    QWidget* busyView() const { return m_busyView; }
    std::shared_ptr<platform::BarButtonItem> saveBarButtonItem() const { return m_saveBarButtonItem; }
    std::shared_ptr<platform::BarButtonItem> cancelBarButtonItem() const { return m_cancelBarButtonItem; }

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void setUpInterface();

    QFrame* m_textContainerView = nullptr;
    QPlainTextEdit* m_textView = nullptr;
    LinkButton* m_button = nullptr;
    QWidget* m_busyView = nullptr;
    SpinnerView* m_spinner = nullptr;
    std::shared_ptr<platform::BarButtonItem> m_saveBarButtonItem;
    std::shared_ptr<platform::BarButtonItem> m_cancelBarButtonItem;
    // True while the presenter's text is being put in: that is no edit of the reader's.
    bool m_settingText = false;
};

} // namespace shelvara

#pragma once
// The quote card screen: the card of the quote in the light or the dark style (a two-segment control above
// it, starting from the application's own lightness) and a share button under it. Sharing renders the card
// as it shows into a picture and offers it, and nothing else, in the desktop's share sheet: saved as a PNG
// file where the user picks, or copied to the clipboard.

#include "app/quotes/ShareQuotePresenterProtocol.h"
#include "app/quotes/ShareQuoteViewProtocol.h"
#include "platform/ui/ViewController.h"

#include <QMenu>
#include <QPointer>
#include <memory>

namespace shelvara {

class PrimaryButton;
class QuoteCardView;
class SegmentedControl;

class ShareQuoteViewController : public platform::ViewController, public ShareQuoteViewProtocol {
    Q_OBJECT
public:
    ShareQuoteViewController();
    ~ShareQuoteViewController() override;

    std::shared_ptr<ShareQuotePresenterProtocol> presenter;

    // Parts of the screen, for tests.
    QuoteCardView* containerView() const { return m_card; }
    SegmentedControl* segmentedControl() const { return m_segmentedControl; }
    PrimaryButton* shareButton() const { return m_shareButton; }
    QMenu* shareSheet() const { return m_shareSheet.data(); }

    // ShareQuoteViewProtocol
    void showQuote(const Quote& quote) override;
    void showShareSheet(const QImage& image) override;
    void tearDown() override;

    void shareDidTap();
    void segmentedIndexChanged(int index);
    // What the share sheet's entries do with the picture it offers.
    void copyImage(const QImage& image);
    // False (and an alert naming the path) when the file could not be written or was refused.
    bool saveImage(const QImage& image, const QString& path);

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void askWhereToSave(const QImage& image);

    SegmentedControl* m_segmentedControl = nullptr;
    QuoteCardView* m_card = nullptr;
    PrimaryButton* m_shareButton = nullptr;
    QPointer<QMenu> m_shareSheet;
    std::optional<QString> m_bookTitle;
};

} // namespace shelvara

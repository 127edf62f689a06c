#pragma once
// The book form: one scrolling page with the cover (click to choose a picture, or drop one on it), the
// link that fills missing fields from the catalogues, the title, the read status with its dates, the
// rating, the authors, categories, tags, series and language as tag clouds, the publisher, the pages,
// the release date, the ISBN, the description, the quotes and a personal comment; Save and Cancel in the
// bar, Ctrl+S and Ctrl+W. It shows whatever book its presenter hands it and forwards every edit and tap
// to the presenter; it keeps no book of its own. Library texts are shown as plain text.

#include "app/insert/BookDetailsViewProtocol.h"
#include "app/insert/BookInsertPresenterProtocol.h"
#include "app/insert/RatingViewDelegate.h"
#include "app/insert/ReadViewDelegate.h"
#include "app/shell/controls/BubbleListViewDelegate.h"
#include "app/shell/controls/PlaceholderTextView.h"
#include "app/shell/controls/TagListView.h"
#include "app/shell/flow/AdjustableKeyboardProtocol.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

#include <QDateTime>
#include <QImage>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QMimeData;
class QScrollArea;
class QToolButton;

namespace shelvara {

class BubbleListView;
class DatePickerButton;
class LinkButton;
class RatingView;
class ReadView;

class BookInsertViewController : public platform::ViewController,
                                 public BookDetailsViewProtocol,
                                 public AdjustableKeyboardProtocol,
                                 public PlaceholderTextViewDelegate,
                                 public TagListViewDelegate,
                                 public BubbleListViewDelegate,
                                 public ReadViewDelegate,
                                 public RatingViewDelegate {
    Q_OBJECT
public:
    BookInsertViewController();
    ~BookInsertViewController() override;

    // Set by the coordinator before the view loads; dropped by tearDown.
    std::shared_ptr<BookInsertPresenterProtocol> presenter;

    // The controls, for tests and the screenshots.
    QLabel* bookImageView() const { return m_bookImageView; }
    LinkButton* fillButton() const { return m_fillButton; }
    PlaceholderTextView* titleTextView() const { return m_titleTextView; }
    ReadView* readView() const { return m_readView; }
    RatingView* ratingView() const { return m_ratingView; }
    TagListView* authorListView() const { return m_authorListView; }
    TagListView* categoryListView() const { return m_categoryListView; }
    TagListView* tagListView() const { return m_tagListView; }
    TagListView* seriesView() const { return m_seriesView; }
    TagListView* languageView() const { return m_languageView; }
    PlaceholderTextView* publisherTextView() const { return m_publisherTextView; }
    QLineEdit* pagesTextField() const { return m_pagesTextField; }
    QLineEdit* releaseTextField() const { return m_releaseTextField; }
    DatePickerButton* datePicker() const { return m_datePicker; }
    PlaceholderTextView* isbnTextView() const { return m_isbnTextView; }
    PlaceholderTextView* descriptionTextView() const { return m_descriptionTextView; }
    QToolButton* descriptionCameraButton() const { return m_descriptionCameraButton; }
    BubbleListView* quotesListView() const { return m_quotesListView; }
    PlaceholderTextView* personalCommentTextView() const { return m_personalCommentTextView; }
    QScrollArea* scrollArea() const { return m_scrollView; }
    std::shared_ptr<platform::BarButtonItem> saveBarButtonItem() const { return m_saveBarButtonItem; }
    std::shared_ptr<platform::BarButtonItem> cancelBarButtonItem() const { return m_cancelBarButtonItem; }
    const std::optional<QImage>& coverImage() const { return m_coverImage; }

    // BookDetailsViewProtocol
    void setTitle(const std::optional<QString>& title) override;
    void authorTagViews(const QList<Author>& authors) override;
    void categoryTagViews(const QList<Category>& categories) override;
    void setPublisher(const std::optional<QString>& publisher) override;
    void setIsbn(const std::optional<QString>& isbn) override;
    void setPages(const std::optional<QString>& pages) override;
    void setReleaseDate(const std::optional<QString>& text, const std::optional<QDateTime>& date) override;
    void setDescription(const std::optional<QString>& description) override;
    void setPersonalComment(const std::optional<QString>& comment) override;
    void setTags(const QList<Tag>& tags) override;
    void setSeries(const std::optional<Series>& series) override;
    void setLanguage(const std::optional<QString>& language) override;
    void setFillButtonVisible(bool visible) override;
    void focusTitle() override;
    void setReadStatus(ReadStatus readStatus, const std::optional<QDateTime>& startedDate,
                       const std::optional<QDateTime>& finishedDate) override;
    void setRating(double rating) override;
    void setQuotes(const QList<Quote>& quotes) override;
    void expandQuotes() override;
    void setSaveEnabled(bool enabled) override;
    void setCoverImage(const std::optional<QImage>& image) override;
    QRectF coverFrame() const override;
    QRectF coverBounds() const override;
    void tearDown() override;

    // AdjustableKeyboardProtocol
    QAbstractScrollArea* scrollView() const override;
    QMargins contentInset() const override { return m_contentInset; }
    void setContentInset(const QMargins& inset) override { m_contentInset = inset; }

    // What the controls do.
    void saveDidTap();
    void cancelDidTap();
    void fillDidTap();
    void descriptionCameraDidTap();
    void pagesDidEdit(const QString& text);
    // The release date field is never typed in: touching it starts the calendar on today.
    void releaseFieldTouched();
    void releaseDateDidChange(const QDateTime& date);
    std::vector<platform::KeyCommand> keyCommands() const override;

    // Dropped pictures: accepted over the cover only, one picture at a time. The picture is decoded
    // reduced, like a picked one, and handed to the presenter on a later turn of the main queue.
    static bool canHandleDrop(const QMimeData* data);
    static std::optional<QImage> droppedImage(const QMimeData* data);
    void handleDrop(const QMimeData* data);

    // PlaceholderTextViewDelegate
    void placeholderTextView(PlaceholderTextView& view, const std::optional<QString>& text) override;
    // TagListViewDelegate
    void tagPressed(const QString& title, TagView& tagView, TagListView& sender) override;
    void tagRemoveButtonPressed(const QString& title, TagView& tagView, TagListView& sender) override;
    // BubbleListViewDelegate
    void addDidTap(BubbleListView& view) override;
    void bubbleDidSelect(BubbleListView& view, const Quote& quote) override;
    // ReadViewDelegate
    void didChangeReadStatus(ReadStatus readStatus) override;
    void didChangeStartedDate(const std::optional<QDateTime>& date) override;
    void didChangeFinishedDate(const std::optional<QDateTime>& date) override;
    // RatingViewDelegate
    void didChangeRating(double rating) override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupView();
    void fillTagList(TagListView* list, const QList<QString>& titles);
    void addAddTag(TagListView* list);
    void fillSingleTag(TagListView* list, const std::optional<QString>& title, bool isSeries);
    static void showText(PlaceholderTextView* view, const std::optional<QString>& text);
    void fitHeight(PlaceholderTextView* view);

    QScrollArea* m_scrollView = nullptr;
    QLabel* m_bookImageView = nullptr;
    LinkButton* m_fillButton = nullptr;
    PlaceholderTextView* m_titleTextView = nullptr;
    ReadView* m_readView = nullptr;
    QWidget* m_ratingContainerView = nullptr;
    RatingView* m_ratingView = nullptr;
    TagListView* m_authorListView = nullptr;
    TagListView* m_categoryListView = nullptr;
    TagListView* m_tagListView = nullptr;
    TagListView* m_seriesView = nullptr;
    TagListView* m_languageView = nullptr;
    PlaceholderTextView* m_publisherTextView = nullptr;
    QLineEdit* m_pagesTextField = nullptr;
    QLineEdit* m_releaseTextField = nullptr;
    DatePickerButton* m_datePicker = nullptr;
    PlaceholderTextView* m_isbnTextView = nullptr;
    PlaceholderTextView* m_descriptionTextView = nullptr;
    QToolButton* m_descriptionCameraButton = nullptr;
    BubbleListView* m_quotesListView = nullptr;
    PlaceholderTextView* m_personalCommentTextView = nullptr;
    std::shared_ptr<platform::BarButtonItem> m_saveBarButtonItem;
    std::shared_ptr<platform::BarButtonItem> m_cancelBarButtonItem;
    std::optional<QImage> m_coverImage;
    QMargins m_contentInset;
    // The title takes the focus when the form next appears.
    bool m_focusTitleOnAppear = false;
};

} // namespace shelvara

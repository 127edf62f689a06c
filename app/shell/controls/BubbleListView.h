#pragma once
// The quotes of one book as speech bubbles under a title, with an add button and a show-more button, for
// the screens that show or edit a book. Collapsed it shows the first two quotes, expanded all of them;
// the same quote given twice shows once. Taps on a bubble or on the add button go to the delegate; the
// panel keeps only the list it was last given and writes nothing. A list given while the panel is not
// shown is applied when it is shown. The panel draws its own background, rounded like its shadow.

#include "app/shell/controls/BubbleListViewDelegate.h"
#include "app/shell/controls/BubbleTableViewCell.h"
#include "app/shell/controls/InsertSection.h"
#include "kit/model/Quote.h"
#include "platform/ui/DiffableDataSource.h"

#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace shelvara {

class HapticFeedbackService;
class SelfSizedTableView;

class BubbleListView : public QWidget {
    Q_OBJECT
public:
    using DataSource = platform::DiffableDataSource<InsertSection, Quote>;

    static constexpr int maxItemsNotExpandedMode = 2;
    static constexpr QLatin1String reuseIdentifier{"BubbleTableViewCell"};

    explicit BubbleListView(QWidget* parent = nullptr);
    ~BubbleListView() override;

    SelfSizedTableView* tableView() const { return m_tableView; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QToolButton* addButton() const { return m_addButton; }
    QPushButton* showMoreButton() const { return m_showMoreButton; }
    // Space under the bubbles: 16 points while one is shown, 0 otherwise.
    int tableViewBottomMargin() const { return m_tableViewBottomMargin; }
    HapticFeedbackService& feedbackService() const { return *m_feedbackService; }
    DataSource* dataSource() const { return m_dataSource.get(); }

    // The title's text, colour and font.
    QString text() const;
    void setText(const QString& text);
    QColor textColor() const;
    void setTextColor(const QColor& color);
    QFont font() const;
    void setFont(const QFont& font);

    // The list last given; none until then.
    const std::optional<QList<Quote>>& allItems() const { return m_allItems; }
    // Takes effect at the next update.
    bool isExpanded() const { return m_isExpanded; }
    void setExpanded(bool expanded) { m_isExpanded = expanded; }
    void setDelegate(std::weak_ptr<BubbleListViewDelegate> delegate) { m_delegate = std::move(delegate); }

    using QWidget::update;
    // The quotes to show, in order.
    void update(const QList<Quote>& items);
    // The quotes shown at the moment.
    QList<Quote> shownItems() const;

    // The buttons' actions and a tap on the bubble at the row.
    void addDidTap();
    void showMoreDidTap();
    void didSelectRow(int row);

protected:
    void showEvent(QShowEvent* event) override;
    // The panel's background: the base colour, rounded by the corner radius its shadow was given.
    void paintEvent(QPaintEvent* event) override;

private:
    void setupView();
    void refreshShowMoreButton();

    SelfSizedTableView* m_tableView = nullptr;
    QVBoxLayout* m_layout = nullptr;
    int m_tableViewBottomMargin = 0;
    QLabel* m_titleLabel = nullptr;
    QToolButton* m_addButton = nullptr;
    QPushButton* m_showMoreButton = nullptr;
    std::unique_ptr<HapticFeedbackService> m_feedbackService;
    std::unique_ptr<DataSource> m_dataSource;
    BubbleTableViewCell m_cell;
    std::optional<QList<Quote>> m_allItems;
    bool m_isExpanded = false;
    std::weak_ptr<BubbleListViewDelegate> m_delegate;
};

} // namespace shelvara

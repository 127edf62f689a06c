#pragma once
// The head of the details card: the title, the authors and the categories centred over each other, the
// rating's stars, the tag chips in their colours and the outlined series chip. An absent or empty value
// hides its line, and the panel hides itself while it shows nothing. Taps on a tag or on the series chip
// come out as tagsTapped() and seriesTapped().

#include "kit/model/Series.h"
#include "kit/model/Tag.h"

#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;

namespace shelvara {

class StarView;
class TagListView;
class TagListViewDelegate;

class DetailsHeaderPanel : public QWidget {
    Q_OBJECT
public:
    explicit DetailsHeaderPanel(QWidget* parent = nullptr);
    ~DetailsHeaderPanel() override;

    QLabel* titleTextView() const { return m_titleTextView; }
    QLabel* authorsTextView() const { return m_authorsTextView; }
    QLabel* categoriesTextView() const { return m_categoriesTextView; }
    StarView* starView() const { return m_starView; }
    TagListView* tagListView() const { return m_tagListView; }
    TagListView* seriesListView() const { return m_seriesListView; }

    void setTitle(const std::optional<QString>& title);
    void setAuthors(const std::optional<QString>& authors);
    void setCategories(const std::optional<QString>& categories);
    // Stars are hidden at 0.
    void setRating(double rating);
    // A tag without a colour of its own is dark green; its text is white or black, whichever reads on it.
    void setTags(const QList<Tag>& tags);
    // The chip with the series' name; none hides it.
    void setSeries(const std::optional<Series>& series);

    // A tap on a chip of the tag list or of the series list.
    void chipTapped(const TagListView& sender);

signals:
    void tagsTapped();
    void seriesTapped();

private:
    void setupTagList();
    void setupSeriesList();
    void setLine(QLabel* label, const std::optional<QString>& value);
    void updateVisibility();

    QLabel* m_titleTextView;
    QLabel* m_authorsTextView;
    QLabel* m_categoriesTextView;
    StarView* m_starView;
    TagListView* m_tagListView;
    TagListView* m_seriesListView;
    std::shared_ptr<TagListViewDelegate> m_chipForwarder;
};

} // namespace shelvara

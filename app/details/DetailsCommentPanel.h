#pragma once
// The personal-comment card of the details screen: a plain text field under its title that shows a grey
// prompt while empty and grows with its text instead of scrolling. What the reader types comes out as
// commentChanged() (none when the field is emptied); editing starts only while part of the field is in view.

#include "app/details/DetailsSectionPanel.h"

#include <memory>
#include <optional>

namespace shelvara {

class PlaceholderTextView;
class PlaceholderTextViewDelegate;

class DetailsCommentPanel : public DetailsSectionPanel {
    Q_OBJECT
public:
    explicit DetailsCommentPanel(QWidget* parent = nullptr);
    ~DetailsCommentPanel() override;

    PlaceholderTextView* personalCommentTextView() const { return m_personalCommentTextView; }

    // The comment to show; absent or empty shows the prompt.
    void setComment(const std::optional<QString>& comment);
    // Whether the field may start editing: while some of it lies inside every view around it.
    static bool mayBeginEditing(const QWidget& field);

signals:
    void commentChanged(const std::optional<QString>& comment);

private:
    PlaceholderTextView* m_personalCommentTextView;
    std::shared_ptr<PlaceholderTextViewDelegate> m_textForwarder;
};

} // namespace shelvara

#pragma once
// The editable row of the name lists: a selection image, the entry's name in a text field and a delete
// button. Outside editing mode the name is read-only text and the image shows whether the entry is chosen
// (when choosing is enabled at all); in editing mode the field takes input, the delete button shows and the
// image hides. The row edits its own copy of the entry and reports to its delegate (the owning screen); it
// never changes a list itself.
//
// The screens draw every row with one such row configured for it, and put a second one, live, over the row
// whose name is being typed; so a list of any length needs two row widgets.

#include "app/taxonomy/InsertItem.h"
#include "app/taxonomy/InsertTableViewCellDelegate.h"

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
class QHBoxLayout;

namespace shelvara {

class InsertTableViewCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int selectionImageSize = 22;

    explicit InsertTableViewCell(QWidget* parent = nullptr);

    QLabel* selectionImageView() const { return m_selectionImageView; }
    QToolButton* deleteButton() const { return m_deleteButton; }
    QLineEdit* insertTextField() const { return m_insertTextField; }

    // The owning screen; not owned, cleared when the row is prepared for reuse.
    InsertTableViewCellDelegate* delegate = nullptr;
    // The name field takes the focus when focusIfNeeded() runs in editing mode.
    bool toFocus = false;
    bool editingMode = false;
    // False: the name changes only through a dialog (the author list); the field never takes input.
    bool isTextEditable = true;

    const std::optional<InsertItem>& newItem() const { return m_newItem; }
    bool selectionEnabled() const { return m_selectionEnabled; }
    // Whether the selection image shows the chosen state.
    bool isShownSelected() const { return m_shownSelected; }

    // Shows the entry: its name (an empty name leaves the placeholder), the selection image only when
    // choosing is enabled, the field enabled as isTextEditable says.
    virtual void configure(const InsertItem& item, bool selectionEnabled);
    // The chosen state: a filled green check or an empty grey circle.
    virtual void updateSelection(bool isSelected);
    void setSelectionImage(const QIcon& image);
    // Applies editingMode: the field ends any typing and takes input only in editing mode, the delete
    // button shows only in editing mode, the selection image only outside it and when choosing is enabled.
    virtual void updateEditingMode();
    // With toFocus and in editing mode the field takes the focus 0.1 seconds later; otherwise it gives it up.
    void focusIfNeeded();
    // Back to a blank row: no delegate, choosing disabled, selection image hidden, editing mode off.
    virtual void prepareForReuse();

    // The field's text changed: the copy takes it as its name and the delegate hears of it.
    virtual void textFieldDidChange(const QString& text);
    void deleteDidTap();

    // The row's height for the width (the tag row grows while its palette shows).
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

signals:
    // The name field took the focus, or lost it for good (not to a dialog opened over the row).
    void didBeginEditing();
    void didEndEditing();

protected:
    // The field took or lost the focus (the tag row opens and closes its palette).
    virtual void textFieldDidBeginEditing() {}
    virtual void textFieldDidEndEditing() {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Return, which the name field passes on after it handled it, ends here rather than choosing the row in
    // the list underneath.
    void keyPressEvent(QKeyEvent* event) override;
    // The row's own copy of its entry, for derived rows.
    std::optional<InsertItem>& item() { return m_newItem; }
    QHBoxLayout* rowLayout() const { return m_rowLayout; }
    // The look of the name field for the editing mode and whether it is being typed into.
    virtual void applyFieldStyle();

private:
    void applyInteraction();

    QLabel* m_selectionImageView = nullptr;
    QToolButton* m_deleteButton = nullptr;
    QLineEdit* m_insertTextField = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    std::optional<InsertItem> m_newItem;
    bool m_selectionEnabled = false;
    bool m_shownSelected = false;
    bool m_typing = false;
};

} // namespace shelvara

#include "app/taxonomy/InsertTableViewCell.h"

#include "app/shell/controls/ScaledFont.h"
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace shelvara {

namespace {
const QColor systemGray(142, 142, 147);
const QColor systemRed(255, 59, 48);
} // namespace

InsertTableViewCell::InsertTableViewCell(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 6, 12, 6);
    column->setSpacing(8);
    m_rowLayout = new QHBoxLayout;
    m_rowLayout->setSpacing(12);
    column->addLayout(m_rowLayout);

    m_selectionImageView = new QLabel(this);
    m_selectionImageView->setObjectName(QStringLiteral("selectionImageView"));
    m_selectionImageView->setFixedSize(selectionImageSize, selectionImageSize);
    m_rowLayout->addWidget(m_selectionImageView, 0, Qt::AlignVCenter);

    m_insertTextField = new QLineEdit(this);
    m_insertTextField->setObjectName(QStringLiteral("insertTextField"));
    m_insertTextField->setFont(ScaledFont::preferred(ScaledFont::TextStyle::body));
    m_insertTextField->setPlaceholderText(
        platform::Localized::string(QStringLiteral("InsertItemPlaceholder")));
    m_insertTextField->installEventFilter(this);
    m_rowLayout->addWidget(m_insertTextField, 1);
    // A click on a part of the row that takes no focus (a swatch, the delete button) leaves the focus where
    // it is instead of passing it to the list underneath, so typing the name goes on.
    setFocusProxy(m_insertTextField);
    connect(m_insertTextField, &QLineEdit::textEdited, this,
            [this](const QString& text) { textFieldDidChange(text); });
    connect(m_insertTextField, &QLineEdit::returnPressed, this, [this] {
        // Giving up the focus may end the row's part in its screen (and clear the delegate): the delegate
        // to tell is the one of the moment Return was pressed.
        InsertTableViewCellDelegate* told = delegate;
        m_insertTextField->clearFocus();
        if (told)
            told->returnDidTap(*this);
    });

    m_deleteButton = new QToolButton(this);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    m_deleteButton->setIcon(Icons::icon(QStringLiteral("trash"), systemRed));
    m_deleteButton->setIconSize(QSize(20, 20));
    m_deleteButton->setFixedSize(30, 30);
    m_deleteButton->setAutoRaise(true);
    m_deleteButton->setFocusPolicy(Qt::NoFocus);
    m_deleteButton->setToolTip(platform::Localized::string(QStringLiteral("Delete")));
    m_rowLayout->addWidget(m_deleteButton, 0, Qt::AlignVCenter);
    connect(m_deleteButton, &QToolButton::clicked, this, [this] { deleteDidTap(); });

    editingMode = false;
    updateEditingMode();
}

void InsertTableViewCell::configure(const InsertItem& item, bool selectionEnabled) {
    m_newItem = item;
    m_selectionEnabled = selectionEnabled;
    // An empty name leaves the field empty, so that its placeholder shows.
    if (m_insertTextField->text() != item.name())
        m_insertTextField->setText(item.name());
    applyInteraction();
}

void InsertTableViewCell::updateSelection(bool isSelected) {
    m_shownSelected = isSelected;
    if (isSelected)
        setSelectionImage(Icons::icon(QStringLiteral("checkmark.circle.fill"), Colors::systemGreen()));
    else
        setSelectionImage(Icons::icon(QStringLiteral("circle"), systemGray));
}

void InsertTableViewCell::setSelectionImage(const QIcon& image) {
    m_selectionImageView->setPixmap(image.pixmap(QSize(selectionImageSize, selectionImageSize)));
}

void InsertTableViewCell::updateEditingMode() {
    // Every refresh ends typing; only focusIfNeeded() starts it.
    if (m_insertTextField->hasFocus())
        m_insertTextField->clearFocus();
    applyInteraction();
}

void InsertTableViewCell::applyInteraction() {
    // A field that takes no input stays read-only rather than disabled, so that its name is not greyed.
    const bool typing = editingMode && isTextEditable;
    m_insertTextField->setReadOnly(!typing);
    m_insertTextField->setFocusPolicy(typing ? Qt::ClickFocus : Qt::NoFocus);
    m_insertTextField->setAttribute(Qt::WA_TransparentForMouseEvents, !typing);
    m_deleteButton->setVisible(editingMode);
    m_selectionImageView->setVisible(!editingMode && m_selectionEnabled);
    applyFieldStyle();
}

void InsertTableViewCell::applyFieldStyle() {
    const bool framed = editingMode && isTextEditable;
    const QString style =
        framed ? QStringLiteral("QLineEdit { border: 1px solid palette(mid); border-radius: 6px; "
                                "background: palette(base); padding: 3px 6px; }")
               : QStringLiteral("QLineEdit { border: 1px solid transparent; border-radius: 6px; "
                                "background: transparent; padding: 3px 6px; }");
    // Rows are configured for every row drawn: a style sheet is only set when it changes.
    if (m_insertTextField->styleSheet() != style)
        m_insertTextField->setStyleSheet(style);
}

void InsertTableViewCell::focusIfNeeded() {
    if (toFocus && editingMode) {
        QPointer<QLineEdit> field = m_insertTextField;
        QTimer::singleShot(100, field, [field] {
            if (field && field->isVisible())
                field->setFocus(Qt::OtherFocusReason);
        });
    } else if (m_insertTextField->hasFocus()) {
        m_insertTextField->clearFocus();
    }
}

void InsertTableViewCell::prepareForReuse() {
    delegate = nullptr;
    m_selectionEnabled = false;
    m_selectionImageView->setVisible(false);
    editingMode = false;
    updateEditingMode();
}

void InsertTableViewCell::textFieldDidChange(const QString& text) {
    if (!m_newItem)
        return;
    m_newItem->setName(text);
    if (delegate)
        delegate->itemDidChange(*this, *m_newItem);
}

void InsertTableViewCell::deleteDidTap() {
    if (m_newItem && delegate)
        delegate->deleteDidTap(*this, *m_newItem);
}

int InsertTableViewCell::heightForWidth(int width) const {
    if (auto* box = layout(); box && box->hasHeightForWidth())
        return box->totalHeightForWidth(width);
    return sizeHint().height();
}

void InsertTableViewCell::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool InsertTableViewCell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_insertTextField) {
        if (event->type() == QEvent::FocusIn && !m_typing) {
            m_typing = true;
            textFieldDidBeginEditing();
            emit didBeginEditing();
        } else if (event->type() == QEvent::FocusOut && m_typing) {
            // A dialog or menu opened over the row (the colour dialog) does not end the typing.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                m_typing = false;
                textFieldDidEndEditing();
                emit didEndEditing();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace shelvara

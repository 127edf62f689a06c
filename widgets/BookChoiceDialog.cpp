/*
 * Builds a searchable list of books and hands the picked one to a callback. The rows live in a
 * standard item model, a case-insensitive filter sits between it and the list, and each row
 * carries its position in the choices so that filtering cannot change what it stands for.
 * Double-clicking or activating a row and pressing the confirm button both end in chooseSelected,
 * which closes the dialog and then calls onChoose. Cancelling closes the dialog without calling
 * it.
 */
#include "widgets/BookChoiceDialog.h"

#include "platform/core/Localized.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace shelvara {

namespace {

// The position of the choice in the list of choices; -1 for the most recently updated book.
constexpr int choiceRole = Qt::UserRole + 1;

} // namespace

BookChoiceDialog::BookChoiceDialog(const QList<INBookIdentifier>& choices,
                                   const std::optional<QString>& chosen, QWidget* parent)
    : QDialog(parent), m_choices(choices) {
    setWindowTitle(platform::Localized::string(QStringLiteral("ChooseBook")));
    resize(420, 480);

    m_model = new QStandardItemModel(this);
    auto* latest = new QStandardItem(platform::Localized::string(QStringLiteral("MostRecentBook")));
    // The first row carries -1 because it has no entry in m_choices, so row and position differ by
    // one: m_choices[1] is row 2 of the unfiltered model.
    latest->setData(-1, choiceRole);
    QFont italic = latest->font();
    italic.setItalic(true);
    latest->setFont(italic);
    m_model->appendRow(latest);
    // Row 0 stays selected when nothing was chosen before or when the chosen identifier is no
    // longer among the choices.
    int selectedRow = 0;
    for (int index = 0; index < m_choices.size(); ++index) {
        // Titles are shown as plain text: the list never reads them as markup.
        auto* item = new QStandardItem(m_choices[index].displayString);
        item->setData(index, choiceRole);
        item->setEditable(false);
        m_model->appendRow(item);
        if (chosen && m_choices[index].identifier == chosen)
            selectedRow = index + 1;
    }
    latest->setEditable(false);

    m_filter = new QSortFilterProxyModel(this);
    m_filter->setSourceModel(m_model);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(platform::Localized::string(QStringLiteral("SearchBooks")));
    m_search->setClearButtonEnabled(true);
    m_list = new QListView(this);
    m_list->setModel(m_filter);
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list shows the filter's rows, so the source index must be mapped first; this also has to
    // come after setModel, which resets the selection.
    m_list->setCurrentIndex(m_filter->mapFromSource(m_model->index(selectedRow, 0)));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(platform::Localized::string(QStringLiteral("Choose")));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(m_list);
    layout->addWidget(buttons);

    // The text is matched literally, so characters such as "(" or "*" have no special meaning. The
    // first row is filtered like the others.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filter->setFilterFixedString(text);
        // When a search without hits has left no current row, the next text that matches something
        // selects the first match, so confirming works again without a click.
        if (m_filter->rowCount() > 0 && !m_list->currentIndex().isValid())
            m_list->setCurrentIndex(m_filter->index(0, 0));
    });
    connect(m_list, &QListView::activated, this, [this] { chooseSelected(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { chooseSelected(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_search->setFocus();
}

void BookChoiceDialog::chooseSelected() {
    const QModelIndex current = m_list->currentIndex();
    // With every row filtered out there is nothing to choose, and the dialog stays open.
    if (!current.isValid())
        return;
    const int position = current.data(choiceRole).toInt();
    // The callback is taken out and cleared before the dialog closes, so a second call, for
    // instance from one key press that both activates the row and triggers the button, finds
    // nothing left to report.
    Choice choose = std::move(onChoose);
    onChoose = nullptr;
    accept();
    if (!choose)
        return;
    if (position < 0 || position >= m_choices.size())
        choose(std::nullopt);
    else
        choose(m_choices[position]);
}

} // namespace shelvara

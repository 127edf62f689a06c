#pragma once
// Chooses the book of one widget: "Most Recently Updated Book" and the library's books in title order,
// filtered as the user types. Reports the choice (nullopt for the most recently updated book) once, when
// the user confirms.

#include "kit/model/INBookIdentifier.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

class QLineEdit;
class QListView;
class QSortFilterProxyModel;
class QStandardItemModel;

namespace shelvara {

class BookChoiceDialog : public QDialog {
    Q_OBJECT
public:
    using Choice = std::function<void(std::optional<INBookIdentifier> book)>;

    BookChoiceDialog(const QList<INBookIdentifier>& choices, const std::optional<QString>& chosen,
                     QWidget* parent = nullptr);

    Choice onChoose;
    // The search field and the list, for tests.
    QLineEdit* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    // Chooses the selected row, as the Choose button does.
    void chooseSelected();

private:
    QList<INBookIdentifier> m_choices;
    QLineEdit* m_search = nullptr;
    QListView* m_list = nullptr;
    QStandardItemModel* m_model = nullptr;
    QSortFilterProxyModel* m_filter = nullptr;
};

} // namespace shelvara

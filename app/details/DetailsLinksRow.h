#pragma once
// The foot of the details card: the links to the book's pages elsewhere (Google Books, Goodreads, Amazon),
// centred in a row. Each is hidden until told to show; its clicks are the button's own.

#include <QWidget>

namespace shelvara {

class LinkButton;

class DetailsLinksRow : public QWidget {
    Q_OBJECT
public:
    explicit DetailsLinksRow(QWidget* parent = nullptr);

    LinkButton* googleBookButton() const { return m_googleBookButton; }
    LinkButton* goodreadsButton() const { return m_goodreadsButton; }
    LinkButton* amazonButton() const { return m_amazonButton; }

private:
    LinkButton* m_googleBookButton;
    LinkButton* m_goodreadsButton;
    LinkButton* m_amazonButton;
};

} // namespace shelvara

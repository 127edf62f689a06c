#pragma once
// Which list of books a screen shows: the books of a tag or a series, the library, the wishlist, or the
// books of one read status. It has no equality on purpose: code tells list types apart by their kind.

#include <QString>

namespace shelvara {

class BookListType {
public:
    enum class Kind { tag, series, library, wishlist, toRead, reading, read };

    static BookListType tag(QString id, QString name) { return {Kind::tag, std::move(id), std::move(name)}; }
    static BookListType series(QString id, QString name) {
        return {Kind::series, std::move(id), std::move(name)};
    }
    static BookListType library() { return {Kind::library, {}, {}}; }
    static BookListType wishlist() { return {Kind::wishlist, {}, {}}; }
    static BookListType toRead() { return {Kind::toRead, {}, {}}; }
    static BookListType reading() { return {Kind::reading, {}, {}}; }
    static BookListType read() { return {Kind::read, {}, {}}; }

    Kind kind() const { return m_kind; }
    // The tag's or series' identifier and name; empty for the other kinds.
    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }

private:
    BookListType(Kind kind, QString id, QString name)
        : m_kind(kind), m_id(std::move(id)), m_name(std::move(name)) {}

    Kind m_kind;
    QString m_id;
    QString m_name;
};

} // namespace shelvara

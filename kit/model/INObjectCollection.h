#pragma once
// The choices offered for one intent parameter, in order. Requests that ask for options get them as
// {"items": [...]}.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

namespace shelvara {

template <class T> class INObjectCollection {
public:
    explicit INObjectCollection(QList<T> items) : m_items(std::move(items)) {}

    const QList<T>& allItems() const { return m_items; }

    QJsonObject toJson() const {
        QJsonArray array;
        for (const T& item : m_items)
            array.append(item.toJson());
        return QJsonObject{{u"items"_qs, array}};
    }

private:
    QList<T> m_items;
};

} // namespace shelvara

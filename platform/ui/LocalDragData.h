#pragma once
// Drag data that also carries a value of this process (a book, say) for drops inside the application;
// drags that come from outside carry no such value.

#include <QMimeData>
#include <any>

namespace platform {

class LocalDragData : public QMimeData {
    Q_OBJECT
public:
    LocalDragData() = default;
    explicit LocalDragData(std::any localObject) : m_localObject(std::move(localObject)) {}

    const std::any& localObject() const { return m_localObject; }
    void setLocalObject(std::any object) { m_localObject = std::move(object); }

    // The value as T when the data carries one.
    template <class T> static const T* localObject(const QMimeData* data) {
        const auto* local = qobject_cast<const LocalDragData*>(data);
        return local ? std::any_cast<T>(&local->m_localObject) : nullptr;
    }

private:
    std::any m_localObject;
};

} // namespace platform

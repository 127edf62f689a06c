#pragma once
// An editable named, coloured item (a tag, or a row of the insert screens): what the editors need of it.

#include <QColor>
#include <QString>
#include <optional>

namespace shelvara {

class InsertItemProtocol {
public:
    virtual ~InsertItemProtocol() = default;

    virtual QString id() const = 0;
    virtual QString name() const = 0;
    virtual void setName(const QString& name) = 0;
    virtual std::optional<QColor> color() const = 0;
    virtual void setColor(const std::optional<QColor>& color) = 0;

protected:
    InsertItemProtocol() = default;
    InsertItemProtocol(const InsertItemProtocol&) = default;
    InsertItemProtocol& operator=(const InsertItemProtocol&) = default;
};

} // namespace shelvara

#pragma once
// A value bound to a statement parameter, and a piece of SQL with the values of its parameters.

#include <QByteArray>
#include <QString>
#include <variant>
#include <vector>

namespace platform {

using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

// SQL text written by the program, never by outside input: values from outside are its bound parameters,
// in the order of their marks.
struct SqlTerm {
    QByteArray sql;
    std::vector<SqlValue> bindings;
};

} // namespace platform

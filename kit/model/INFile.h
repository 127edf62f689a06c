#pragma once
// A file handed to an intent: a path on this machine (absolute, or relative to the working folder of the
// program that reads it). What the file holds is untrusted and is checked by whoever opens it.

#include <QString>

namespace shelvara {

class INFile {
public:
    explicit INFile(QString path) : path(std::move(path)) {}

    QString path;

    bool operator==(const INFile& other) const = default;
};

} // namespace shelvara

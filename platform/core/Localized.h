#pragma once
// Texts shown to the user, looked up by key in the English string table shipped as resources
// (every resources/strings/*.json file, merged). A key without a text shows as the key itself.

#include <QString>
#include <QStringList>

namespace platform {

class Localized {
public:
    static QString string(const QString& key);
    // Looks the key up and fills its placeholders (%@, %d, %ld, %lu, %i, %f, %.1f, positional %1$@ ...)
    // with the given texts in order.
    static QString format(const QString& key, const QStringList& arguments);
    static QString fill(const QString& pattern, const QStringList& arguments);
    static bool has(const QString& key);
};

} // namespace platform

/*
 * Merges the JSON string files among the resources into one table on first use, then answers
 * lookups from it and fills placeholders in the texts. A formatted text goes from key to pattern
 * through the table, then through the filling step, which puts the arguments in. Neither a missing
 * key nor a missing argument is an error: the first yields the key, the second an empty text.
 */
#include "platform/core/Localized.h"

#include "platform/core/Resources.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdio>

namespace platform {

namespace {

const QHash<QString, QString>& table() {
    // Built once, by the first caller; threads that arrive meanwhile wait until it is complete.
    static const QHash<QString, QString> strings = [] {
        ensureResources();
        QHash<QString, QString> merged;
        const QDir dir(QStringLiteral(":/strings"));
        // Sorted by name so that the merge order is fixed: for a key in two files, the later
        // file's text wins.
        for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            if (!document.isObject()) {
                std::fprintf(stderr, "Localized: %s is not a JSON object: %s\n", qPrintable(name),
                             qPrintable(error.errorString()));
                continue;
            }
            const QJsonObject object = document.object();
            for (auto it = object.begin(); it != object.end(); ++it) {
                if (it.value().isString())
                    merged.insert(it.key(), it.value().toString());
            }
        }
        return merged;
    }();
    return strings;
}

} // namespace

QString Localized::string(const QString& key) { return table().value(key, key); }

bool Localized::has(const QString& key) { return table().contains(key); }

QString Localized::fill(const QString& pattern, const QStringList& arguments) {
    static const QRegularExpression placeholder(QStringLiteral("%(?:(\\d+)\\$)?(@|%|l{0,2}[duix]|\\.?\\d*f)"));
    QString out;
    qsizetype last = 0;
    int next = 0;
    auto it = placeholder.globalMatch(pattern);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += pattern.mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        // "%%" becomes one percent sign and takes no argument.
        if (match.captured(2) == u"%") {
            out += QLatin1Char('%');
            continue;
        }
        int index = next++;
        // A written position counts from 1: with the arguments a and b, "%2$@ of %1$@" gives "b of
        // a", while %0$@ leads to index -1 and so to nothing.
        if (!match.captured(1).isEmpty())
            index = match.captured(1).toInt() - 1;
        out += (index >= 0 && index < arguments.size()) ? arguments.at(index) : QString();
    }
    out += pattern.mid(last);
    return out;
}

QString Localized::format(const QString& key, const QStringList& arguments) {
    return fill(string(key), arguments);
}

} // namespace platform

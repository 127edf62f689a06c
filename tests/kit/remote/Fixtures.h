#pragma once
// Answers shaped like the real ones of Google Books and Goodreads, and builders for variations of them.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace fixtures {

// A search answer with two volumes: a complete one (all record types filled) and a sparse one.
extern const QByteArray googleSearchAnswer;
// The details answer of one volume.
extern const QByteArray googleVolumeAnswer;
// A Goodreads search answer with two works (the second without best-book id and with "nophoto" covers).
extern const QByteArray goodreadsSearchAnswer;
// A Goodreads details answer for the book 12345.
extern const QByteArray goodreadsDetailsAnswer;

struct Volume {
    QString id;
    QString title;
    std::optional<QString> isbn13;
    bool withDescription = true;
    bool withImage = true;
};
QJsonObject volume(const Volume& volume);
QByteArray searchAnswer(const QList<Volume>& volumes);
QByteArray volumeAnswer(const Volume& volume);

// A Goodreads search answer of works given as (best-book id, title); an id of 0 leaves the id out.
QByteArray goodreadsSearch(const QList<std::pair<qint64, QString>>& works);
QByteArray goodreadsDetails(qint64 id, const QString& title, const QString& isbn13);

// PNG bytes of a plain picture of that size.
QByteArray png(int width = 4, int height = 6, QColor color = Qt::red);

} // namespace fixtures

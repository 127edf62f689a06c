/*
 * Defines what the small records keep out of their headers: entity names, the links to books and
 * the values worked out from stored attributes. The link methods hand the one shared relationship
 * key to the managed object's to-many calls, while names and colours travel as optionals, so that
 * absent stays distinct from empty.
 */
#include "kit/persistence/CDRecords.h"

#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDCategory.h"
#include "kit/persistence/CDContact.h"
#include "kit/persistence/CDProgress.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"

namespace shelvara {

const QString CDWriter::entityName = QStringLiteral("CDWriter");
const QString CDCategory::entityName = QStringLiteral("CDCategory");
const QString CDSeries::entityName = QStringLiteral("CDSeries");
const QString CDTag::entityName = QStringLiteral("CDTag");
const QString CDContact::entityName = QStringLiteral("CDContact");
const QString CDProgress::entityName = QStringLiteral("CDProgress");
// CDSeries::isPlaceholder compares the identifier with this text and ignores the name, so a series
// merely named "NULL" is an ordinary one.
const QString CDSeries::placeholderId = QStringLiteral("NULL_SERIES");
const QString CDSeries::placeholderName = QStringLiteral("NULL");

std::vector<std::shared_ptr<CDBook>> CDRecord::bookList() const {
    return toManyAs<CDBook>(bookListKey);
}

void CDRecord::addBookListObject(const std::shared_ptr<CDBook>& book) {
    addToMany(bookListKey, book);
}

void CDRecord::removeBookListObject(const std::shared_ptr<CDBook>& book) {
    removeFromMany(bookListKey, book);
}

namespace {

// Only absent parts drop out: an empty but present first part with "Vale" gives " Vale", and two
// absent parts give an empty string.
QString joinPresent(const std::optional<QString>& first, const std::optional<QString>& second) {
    QStringList parts;
    if (first)
        parts << *first;
    if (second)
        parts << *second;
    return parts.join(QLatin1Char(' '));
}

} // namespace

QString CDWriter::completeSurnameName() const {
    return joinPresent(surname(), name());
}

QString CDWriter::completeNameSurname() const {
    return joinPresent(name(), surname());
}

std::optional<QColor> CDTag::color() const {
    const QVariant stored = value(colorKey);
    // The exact type is required because value<QColor>() would convert another type or return a
    // default colour.
    if (!stored.isValid() || stored.metaType() != QMetaType::fromType<QColor>())
        return std::nullopt;
    return stored.value<QColor>();
}

void CDTag::setColor(const std::optional<QColor>& value) {
    // An invalid colour is stored like an absent one, so color() returns nullopt for both.
    setValue(colorKey, value && value->isValid() ? QVariant::fromValue(*value) : QVariant());
}

} // namespace shelvara

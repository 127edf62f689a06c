/*
 * Copies one JSON object into a VolumeInfo, field by field, choosing the JsonReader call that fits
 * each field's type. Nested objects go through record and lists of objects through records, with
 * the record type as template argument. No field depends on another, so the order of the reads
 * carries no meaning.
 */
#include "kit/remote/VolumeInfo.h"

namespace shelvara {

VolumeInfo VolumeInfo::decode(const JsonReader& json) {
    VolumeInfo value;
    value.title = json.string(QStringLiteral("title"));
    value.authors = json.strings(QStringLiteral("authors"));
    value.publisher = json.string(QStringLiteral("publisher"));
    value.publishedDate = json.string(QStringLiteral("publishedDate"));
    // The one field whose name differs from its JSON key; renaming the key to match would lose the
    // description.
    value.volumeInfoDescription = json.string(QStringLiteral("description"));
    value.industryIdentifiers = json.records<IndustryIdentifier>(QStringLiteral("industryIdentifiers"));
    value.readingModes = json.record<ReadingModes>(QStringLiteral("readingModes"));
    value.pageCount = json.integer(QStringLiteral("pageCount"));
    value.printType = json.string(QStringLiteral("printType"));
    value.categories = json.strings(QStringLiteral("categories"));
    value.maturityRating = json.string(QStringLiteral("maturityRating"));
    // Read as a floating-point number because an average can be fractional, such as 4.5; pageCount
    // above is read as an integer.
    value.averageRating = json.number(QStringLiteral("averageRating"));
    value.allowAnonLogging = json.boolean(QStringLiteral("allowAnonLogging"));
    value.contentVersion = json.string(QStringLiteral("contentVersion"));
    value.panelizationSummary = json.record<PanelizationSummary>(QStringLiteral("panelizationSummary"));
    value.imageLinks = json.record<ImageLinks>(QStringLiteral("imageLinks"));
    value.language = json.string(QStringLiteral("language"));
    value.previewLink = json.string(QStringLiteral("previewLink"));
    value.infoLink = json.string(QStringLiteral("infoLink"));
    value.canonicalVolumeLink = json.string(QStringLiteral("canonicalVolumeLink"));
    return value;
}

} // namespace shelvara

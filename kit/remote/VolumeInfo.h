/*
 * Holds the catalogue's answer about a volume as plain optional values, with dates and links kept
 * as text and nothing computed from them. Nested records hold the identifiers, reading modes,
 * panel data and image links.
 */
#pragma once
// The bibliographic data of a Google Books volume. Read from JSON only, strictly (JsonReader).

#include "kit/remote/ImageLinks.h"
#include "kit/remote/IndustryIdentifier.h"
#include "kit/remote/JsonReader.h"
#include "kit/remote/PanelizationSummary.h"
#include "kit/remote/ReadingModes.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct VolumeInfo {
    std::optional<QString> title;
    // An empty optional and a present but empty list are different states, so check for a value
    // before using the list.
    std::optional<QList<QString>> authors;
    std::optional<QString> publisher;
    // Kept as the text received; code that needs a date must parse it and handle text that does
    // not fit.
    std::optional<QString> publishedDate;
    std::optional<QString> volumeInfoDescription; // JSON key "description"
    std::optional<QList<IndustryIdentifier>> industryIdentifiers;
    std::optional<ReadingModes> readingModes;
    std::optional<qint64> pageCount;
    std::optional<QString> printType;
    std::optional<QList<QString>> categories;
    std::optional<QString> maturityRating;
    std::optional<double> averageRating;
    std::optional<bool> allowAnonLogging;
    std::optional<QString> contentVersion;
    std::optional<PanelizationSummary> panelizationSummary;
    std::optional<ImageLinks> imageLinks;
    std::optional<QString> language;
    std::optional<QString> previewLink;
    std::optional<QString> infoLink;
    std::optional<QString> canonicalVolumeLink;

    static VolumeInfo decode(const JsonReader& json);
};

} // namespace shelvara

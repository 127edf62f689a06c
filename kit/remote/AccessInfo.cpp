/*
 * Fills an AccessInfo from one JSON object, with one key per field, each key spelled exactly like
 * the field it fills.
 */
#include "kit/remote/AccessInfo.h"

namespace shelvara {

AccessInfo AccessInfo::decode(const JsonReader& json) {
    AccessInfo value;
    value.country = json.string(QStringLiteral("country"));
    value.viewability = json.string(QStringLiteral("viewability"));
    value.embeddable = json.boolean(QStringLiteral("embeddable"));
    value.publicDomain = json.boolean(QStringLiteral("publicDomain"));
    value.textToSpeechPermission = json.string(QStringLiteral("textToSpeechPermission"));
    value.epub = json.record<Epub>(QStringLiteral("epub"));
    // The pdf entry has the same shape as the epub one, so both go through the Epub record and a
    // change to Epub's decoding affects both.
    value.pdf = json.record<Epub>(QStringLiteral("pdf"));
    value.webReaderLink = json.string(QStringLiteral("webReaderLink"));
    value.accessViewStatus = json.string(QStringLiteral("accessViewStatus"));
    value.quoteSharingAllowed = json.boolean(QStringLiteral("quoteSharingAllowed"));
    return value;
}

} // namespace shelvara

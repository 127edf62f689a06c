/*
 * Reads the one optional snippet and passes its text on unchanged.
 */
#include "kit/remote/SearchInfo.h"

namespace shelvara {

SearchInfo SearchInfo::decode(const JsonReader& json) {
    SearchInfo value;
    value.textSnippet = json.string(QStringLiteral("textSnippet"));
    return value;
}

} // namespace shelvara

/*
 * Passes text between Qt and ICU by viewing the 16-bit units of one as those of the other.
 */
#include "platform/core/IcuText.h"

namespace platform {

icu::UnicodeString IcuText::toIcu(QStringView text) {
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

icu::UnicodeString IcuText::alias(QStringView text) {
    // False because a view's units need not end in a NUL.
    return icu::UnicodeString(false, reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

QString IcuText::fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace platform

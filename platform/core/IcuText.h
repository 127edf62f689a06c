#pragma once
// Texts between Qt and ICU: both hold UTF-16, so the conversions copy code units and nothing more.

#include <QString>
#include <QStringView>
#include <unicode/unistr.h>

namespace platform {

class IcuText {
public:
    // A copy of the text as an ICU string.
    static icu::UnicodeString toIcu(QStringView text);
    // A read-only ICU string over the text's own code units; valid while the text lives unchanged.
    static icu::UnicodeString alias(QStringView text);
    static QString fromIcu(const icu::UnicodeString& text);
};

} // namespace platform

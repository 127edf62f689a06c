#include "kit/model/Language.h"

#include "platform/core/IcuText.h"

#include <QLocale>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locdspnm.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace shelvara {

namespace {

icu::Locale currentIcuLocale() {
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return icu::Locale("en", "US");
    return icu::Locale(locale.name().toUtf8().constData());
}

} // namespace

QString Language::localizedString() const {
    // Only the language part of the code names a language ("en-US" is English).
    const icu::Locale requested(
        m_code.trimmed().replace(QLatin1Char('-'), QLatin1Char('_')).toUtf8().constData());
    const char* languageCode = requested.getLanguage();
    if (requested.isBogus() || !languageCode || !*languageCode)
        return {};
    UDisplayContext contexts[] = {UDISPCTX_NO_SUBSTITUTE};
    std::unique_ptr<icu::LocaleDisplayNames> names(
        icu::LocaleDisplayNames::createInstance(currentIcuLocale(), contexts, 1));
    if (!names)
        return {};
    icu::UnicodeString name;
    names->languageDisplayName(languageCode, name);
    if (name.isBogus() || name.isEmpty())
        return {};
    // Every word capitalised, the other letters lower-cased, whatever the locale's own style.
    name.toTitle(nullptr, icu::Locale::getRoot());
    return platform::IcuText::fromIcu(name);
}

} // namespace shelvara

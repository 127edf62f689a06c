/*
 * Builds the ordered languages with their names once and then answers lookups from them. Both
 * constructors fill m_names and m_all together and sort last, because the order is worked out from
 * the names in m_names. Searching and making rows read the finished list and leave it unchanged.
 */
#include "app/shell/controls/LanguageList.h"

#include "kit/model/TextHelpers.h"

#include <QLocale>
#include <algorithm>
#include <unicode/locid.h>

namespace shelvara {

std::optional<QString> LanguageList::currentLanguageCode() {
    const QLocale locale;
    // The C locale's name is "C", which would otherwise pass as a language code below.
    if (locale.language() == QLocale::C)
        return std::nullopt;
    const QString name = locale.name();
    // The name has the form language_TERRITORY, so "pt_BR" gives "pt".
    const QString code = name.section(QLatin1Char('_'), 0, 0);
    if (code.isEmpty())
        return std::nullopt;
    return code;
}

QStringList LanguageList::isoLanguageCodes() {
    QStringList codes;
    // ICU ends the array with a null pointer. It also holds three-letter codes, which the size
    // test drops.
    for (const char* const* code = icu::Locale::getISOLanguages(); code && *code; ++code) {
        const QString text = QString::fromLatin1(*code);
        if (text.size() == 2)
            codes.append(text);
    }
    return codes;
}

LanguageList::LanguageList(const std::optional<QString>& currentCode) {
    for (const QString& code : isoLanguageCodes()) {
        Language language(code);
        // The name is taken before the language is moved into the list on the next step.
        m_names.insert(code, language.localizedString());
        m_all.append(std::move(language));
    }
    sort(currentCode);
}

LanguageList::LanguageList(const QStringList& codes, const QHash<QString, QString>& names,
                           const std::optional<QString>& currentCode) {
    for (const QString& code : codes) {
        if (code.size() != 2)
            continue;
        m_names.insert(code, names.value(code));
        m_all.append(Language(code));
    }
    sort(currentCode);
}

// Two entries that both carry the current code must compare as equal, hence the false: a
// comparator that put an element before itself would break std::stable_sort. With "fr" current, fr
// against de is true, de against fr false, fr against fr false.
void LanguageList::sort(const std::optional<QString>& currentCode) {
    std::stable_sort(m_all.begin(), m_all.end(), [&](const Language& a, const Language& b) {
        if (currentCode) {
            const bool aCurrent = a.code() == *currentCode;
            const bool bCurrent = b.code() == *currentCode;
            if (aCurrent != bCurrent)
                return aCurrent;
            if (aCurrent)
                return false;
        }
        return TextHelpers::compareNumeric(m_names.value(a.code()), m_names.value(b.code())) < 0;
    });
}

QString LanguageList::name(const Language& language) const {
    return m_names.value(language.code());
}

QList<Language> LanguageList::matching(const QString& text) const {
    if (text.isEmpty())
        return m_all;
    const QString needle = TextHelpers::lowercased(text);
    QList<Language> found;
    // A language without a name cannot match here, since an empty name contains no non-empty text.
    for (const Language& language : m_all)
        if (TextHelpers::lowercased(name(language)).contains(needle))
            found.append(language);
    return found;
}

SelectableItemSectionViewModel LanguageList::section(const QList<Language>& languages) const {
    SelectableItemSectionViewModel model;
    model.section = SelectableItemSection::section1;
    model.items.reserve(size_t(languages.size()));
    for (const Language& language : languages) {
        const QString title = name(language);
        if (title.isEmpty())
            continue;
        model.items.push_back({language.code(), title, std::nullopt, std::nullopt, language});
    }
    return model;
}

} // namespace shelvara

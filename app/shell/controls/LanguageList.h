#pragma once
// The languages a reader may pick for a book or a catalogue search: every two-letter ISO 639 language the
// text services know, the current locale's language first, the others by their names in the current
// locale. Names are looked up once, when the list is made; a language without a name is kept on offer but
// never shown or found. The book form's and the advanced search's language pickers both show this list.

#include "app/shell/controls/SelectableItemSectionViewModel.h"
#include "kit/model/Language.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace shelvara {

class LanguageList {
public:
    // The language code of the current locale ("en" for en_GB); nullopt for the C locale.
    static std::optional<QString> currentLanguageCode();
    // The two-letter ISO 639 codes the text services know, in their order.
    static QStringList isoLanguageCodes();

    // Every two-letter language; `currentCode` (when given and present) first, the rest by name compared
    // with digit runs by value and case taking part, no locale; equal names keep the services' order.
    explicit LanguageList(const std::optional<QString>& currentCode = currentLanguageCode());
    // The same order over given codes and names (a code missing from `names` has no name).
    LanguageList(const QStringList& codes, const QHash<QString, QString>& names,
                 const std::optional<QString>& currentCode);

    const QList<Language>& all() const { return m_all; }
    // The language's name in the current locale, capitalised; empty when there is none.
    QString name(const Language& language) const;
    // The languages, in list order, whose lower-cased name contains the lower-cased text (no folding of
    // diacritics); every language for an empty text.
    QList<Language> matching(const QString& text) const;
    // One section of pick-list rows for the languages: id the code, title the name, the language as the
    // row's value; languages without a name get no row.
    SelectableItemSectionViewModel section(const QList<Language>& languages) const;

private:
    void sort(const std::optional<QString>& currentCode);

    QList<Language> m_all;
    QHash<QString, QString> m_names;
};

} // namespace shelvara

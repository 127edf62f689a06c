#pragma once
// A language code with its name in the user's language. It has no equality: it only names a code.

#include <QString>

namespace shelvara {

class Language {
public:
    explicit Language(QString code) : m_code(std::move(code)) {}

    const QString& code() const { return m_code; }
    // The language's name in the language of the current locale, every word capitalised ('English',
    // 'Old English'); the empty text when the locale knows no name for the code.
    QString localizedString() const;

private:
    QString m_code;
};

} // namespace shelvara

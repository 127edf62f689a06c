#pragma once
// A failure as completions carry it: which error enumeration it came from, its case, and an optional text.
// Repositories pass errors of lower layers on unchanged, so one type holds a case of any enumeration.

#include <QString>
#include <expected>
#include <optional>
#include <type_traits>
#include <typeinfo>

namespace platform {

// Failures that have no enumeration of their own (I/O, decoding, outside libraries): the text says what.
enum class GenericError { failure };

class Error {
public:
    Error() = default;

    template <class E>
        requires std::is_enum_v<E>
    Error(E value, QString message = {}) // NOLINT: implicit on purpose, errors are made from their case
        : m_type(&typeid(E)), m_code(static_cast<int>(value)), m_message(std::move(message)) {}

    static Error generic(const QString& message) { return Error(GenericError::failure, message); }

    template <class E>
        requires std::is_enum_v<E>
    bool is(E value) const {
        return isA<E>() && m_code == static_cast<int>(value);
    }

    template <class E> bool isA() const { return m_type && *m_type == typeid(E); }

    template <class E> std::optional<E> as() const {
        if (!isA<E>())
            return std::nullopt;
        return static_cast<E>(m_code);
    }

    int code() const { return m_code; }
    const QString& message() const { return m_message; }
    // Readable name of the enumeration the case belongs to (demangled), or "" for a default error.
    QString domain() const;
    // The message when there is one, else "<domain> error <code>".
    QString description() const;

    bool operator==(const Error& other) const {
        return ((m_type == other.m_type) || (m_type && other.m_type && *m_type == *other.m_type)) &&
               m_code == other.m_code;
    }

private:
    const std::type_info* m_type = nullptr;
    int m_code = 0;
    QString m_message;
};

template <class T> using Result = std::expected<T, Error>;
using VoidResult = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

} // namespace platform

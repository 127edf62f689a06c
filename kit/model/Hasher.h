#pragma once
// Feeds the identity fields of a value into one hash, and compares texts the way the values of the kit
// do: canonically equivalent texts (composed or decomposed accents) are equal and hash alike.

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <cstddef>
#include <optional>

namespace shelvara {

// The canonical (NFC) form of the text; texts below U+0300 are returned as they are.
QString canonicalText(const QString& text);
// True when the two texts are canonically equivalent (equal after NFC normalisation).
bool textEquals(const QString& a, const QString& b);
bool textEquals(const std::optional<QString>& a, const std::optional<QString>& b);

class Hasher {
public:
    explicit Hasher(size_t seed = 0) : m_state(seed) {}

    Hasher& add(const QString& text); // the canonical (NFC) form, matching textEquals
    Hasher& add(bool value) { return mix(::qHash(value ? 1 : 0)); }
    Hasher& add(int value) { return mix(::qHash(value)); }
    Hasher& add(qint64 value) { return mix(::qHash(value)); }
    Hasher& add(double value) { return mix(::qHash(value)); }
    Hasher& add(float value) { return mix(::qHash(value)); }
    Hasher& add(const QDateTime& date) {
        return mix(date.isValid() ? ::qHash(date.toMSecsSinceEpoch()) : 0u);
    }
    Hasher& add(const QByteArray& bytes) { return mix(::qHash(bytes)); }
    Hasher& add(const QColor& color); // spec and components, matching QColor::operator==

    // Any value with a qHash overload of its own (the kit's value types).
    template <class T>
    requires requires(const T& v) { qHash(v, size_t(0)); }
    Hasher& add(const T& value) { return mix(qHash(value, size_t(0))); }

    // A presence marker, then the value when present.
    template <class T> Hasher& add(const std::optional<T>& value) {
        add(value.has_value());
        if (value)
            add(*value);
        return *this;
    }

    // The element count, then every element in order.
    template <class T> Hasher& add(const QList<T>& list) {
        add(qint64(list.size()));
        for (const T& element : list)
            add(element);
        return *this;
    }

    size_t result() const { return m_state; }

private:
    Hasher& mix(size_t value) {
        m_state ^= value + size_t(0x9e3779b97f4a7c15ULL) + (m_state << 6) + (m_state >> 2);
        return *this;
    }

    size_t m_state;
};

} // namespace shelvara

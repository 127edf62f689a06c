/*
 * Builds the readable texts of an error from its stored enumeration type, code and message.
 */
#include "platform/core/Error.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>

namespace platform {

QString Error::domain() const {
    if (!m_type)
        return {};
    int status = 0;
    // __cxa_demangle allocates with malloc, hence std::free; when it fails, the raw type name is
    // returned instead.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(m_type->name(), nullptr, nullptr, &status),
                                                std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : m_type->name());
}

QString Error::description() const {
    if (!m_message.isEmpty())
        return m_message;
    return QStringLiteral("%1 error %2").arg(domain()).arg(m_code);
}

} // namespace platform

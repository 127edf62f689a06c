/*
 * Derives a screen's name from its run-time type, for registration and lookup alike.
 */
#include "app/shell/flow/Storyboarded.h"

namespace shelvara {

QString screenIdentifier(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = status == 0 && demangled ? QString::fromUtf8(demangled) : QString::fromUtf8(type.name());
    // The demangler allocates this with malloc and the caller frees it; null after a failure is
    // harmless.
    std::free(demangled);
    const int separator = name.lastIndexOf(QStringLiteral("::"));
    return separator >= 0 ? name.mid(separator + 2) : name;
}

} // namespace shelvara

#pragma once
// Identifiers made by the kit: a fresh random UUID as 36 upper-case characters (8-4-4-4-12).

#include <QString>

namespace platform {

QString makeUuidString();

} // namespace platform

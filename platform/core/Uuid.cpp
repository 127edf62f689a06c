#include "platform/core/Uuid.h"

#include <QUuid>

namespace platform {

QString makeUuidString() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

} // namespace platform

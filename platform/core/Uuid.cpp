#include "platform/core/Uuid.h"

#include <QUuid>

namespace platform {

QString makeUuidString() {
    // The text is hexadecimal digits and hyphens: upper case is a fixed step for a to f, without the
    // Unicode tables a general conversion consults (an import makes one identifier per author).
    QString text = QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (QChar& c : text)
        if (c >= u'a' && c <= u'f')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return text;
}

} // namespace platform

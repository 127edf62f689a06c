#pragma once
// Reads the picture a request hands over as a file path. The file is untrusted: it must be a regular file
// of reasonable size, and it is decoded with the kit's guarded decoder (common raster formats only, pixel
// memory checked before decoding). Anything else is a failure with a short reason.

#include "kit/model/INFile.h"
#include "platform/core/Error.h"

#include <QImage>

namespace shelvara {

enum class IntentImageFileError { notAFile, tooLarge, unreadable, notAnImage };

class IntentImageFile {
public:
    static constexpr qint64 maximumFileBytes = 32LL * 1024 * 1024;

    static platform::Result<QImage> read(const INFile& file);
};

} // namespace shelvara

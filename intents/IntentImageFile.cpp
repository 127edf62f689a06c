#include "intents/IntentImageFile.h"

#include "kit/remote/ImageDecoding.h"
#include "platform/core/ProtectedFiles.h"

#include <QFile>
#include <QFileInfo>

namespace shelvara {

platform::Result<QImage> IntentImageFile::read(const INFile& file) {
    // Only a regular file is opened: a directory has nothing to read, and a pipe or a device could block
    // or never end.
    const QFileInfo info(file.path);
    if (!info.isFile())
        return platform::fail(
            platform::Error(IntentImageFileError::notAFile, u"not a file: "_qs + file.path));
    // The library's own files are never opened here: closing one again would drop the store's locks on it.
    if (platform::ProtectedFiles::contains(file.path))
        return platform::fail(platform::Error(IntentImageFileError::notAnImage,
                                              u"a file of the library, not an image: "_qs + file.path));
    if (info.size() > maximumFileBytes)
        return platform::fail(
            platform::Error(IntentImageFileError::tooLarge, u"file too large: "_qs + file.path));
    QFile input(file.path);
    if (!input.open(QIODevice::ReadOnly))
        return platform::fail(
            platform::Error(IntentImageFileError::unreadable, u"cannot read: "_qs + file.path));
    // The size may have changed since it was checked: never read more than the limit.
    const QByteArray bytes = input.read(maximumFileBytes + 1);
    if (bytes.size() > maximumFileBytes)
        return platform::fail(
            platform::Error(IntentImageFileError::tooLarge, u"file too large: "_qs + file.path));
    std::optional<QImage> image = ImageDecoding::decode(bytes);
    if (!image || image->isNull())
        return platform::fail(
            platform::Error(IntentImageFileError::notAnImage, u"not an image: "_qs + file.path));
    return *image;
}

} // namespace shelvara

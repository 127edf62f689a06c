/*
 * Answers a camera from the replaceable factory, or the Qt one when none is set; a mutex guards
 * the shared factory.
 */
#include "app/insert/capture/CameraSource.h"

#include "app/insert/capture/QtCameraSource.h"

#include <mutex>

namespace shelvara {

namespace {

std::mutex& cameraFactoryMutex() {
    static std::mutex mutex;
    return mutex;
}

CameraSource::Factory& cameraFactory() {
    static CameraSource::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<CameraSource> CameraSource::make() {
    Factory factory;
    {
        std::lock_guard lock(cameraFactoryMutex());
        // Copied under the lock but called after its release, so a factory that itself calls
        // setFactory does not deadlock.
        factory = cameraFactory();
    }
    if (factory)
        return factory();
    return std::make_unique<QtCameraSource>();
}

void CameraSource::setFactory(Factory factory) {
    std::lock_guard lock(cameraFactoryMutex());
    cameraFactory() = std::move(factory);
}

} // namespace shelvara

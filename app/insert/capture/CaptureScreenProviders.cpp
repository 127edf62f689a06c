/*
 * Fills three slots of the screen providers with functions that build a flow on demand. Each call
 * makes a fresh coordinator with a navigation controller of its own, so two openings share
 * neither. The flows are returned unstarted, and starting them is left to the caller.
 */
#include "app/insert/capture/CaptureScreenProviders.h"

#include "app/insert/capture/ImageEditingCoordinator.h"
#include "app/insert/capture/ImageRecognizingCoordinator.h"
#include "app/insert/capture/ScanCoordinator.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/window/MainNavigationController.h"

namespace shelvara {

void installCaptureProviders(ScreenProviders& providers) {
    providers.scan = [](ScreenProviders::Factory factory) -> ScreenProviders::Flow {
        return std::make_shared<ScanCoordinator>(platform::ViewController::make<MainNavigationController>(),
                                                 std::move(factory));
    };
    providers.textRecognition =
        [](ScreenProviders::Factory factory,
           std::weak_ptr<ImageRecognizingCoordinatorDelegate> delegate) -> ScreenProviders::Flow {
        auto recognition = std::make_shared<ImageRecognizingCoordinator>(
            platform::ViewController::make<MainNavigationController>(), std::move(factory));
        // Set before the flow is returned, so it is in place by the time the caller can start it.
        // It stays a weak pointer, so the flow does not keep its delegate alive.
        recognition->delegate = std::move(delegate);
        return recognition;
    };
    providers.coverEditor =
        [](const std::optional<QImage>& image,
           std::weak_ptr<ImageEditingCoordinatorDelegate> delegate) -> ScreenProviders::Flow {
        auto editor = std::make_shared<ImageEditingCoordinator>(
            image, platform::ViewController::make<MainNavigationController>());
        editor->delegate = std::move(delegate);
        return editor;
    };
}

} // namespace shelvara

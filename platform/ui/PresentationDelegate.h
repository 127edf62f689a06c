#pragma once
// Told when the user tries to close a sheet (the window's close button or Esc): it may refuse, and learns
// whether the sheet went. Programmatic dismissals are not reported here.

namespace platform {

class ViewController;

class PresentationDelegate {
public:
    virtual ~PresentationDelegate() = default;

    // False keeps the sheet open; presentationDidAttemptToDismiss follows.
    virtual bool presentationShouldDismiss(ViewController& presented) {
        (void)presented;
        return true;
    }
    virtual void presentationDidAttemptToDismiss(ViewController& presented) { (void)presented; }
    virtual void presentationWillDismiss(ViewController& presented) { (void)presented; }
    virtual void presentationDidDismiss(ViewController& presented) { (void)presented; }
};

} // namespace platform

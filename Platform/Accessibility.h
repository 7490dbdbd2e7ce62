#pragma once

#include "Platform/AXObserver.h"
#include "Platform/AXUIElement.h"

#include <memory>

namespace tazel {

// The system's Accessibility service: elements of applications, the trust of this process, and
// observers. Used from the main thread.
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // The application element of a process (it may not answer when the process has none).
    virtual AXElement applicationElement(qint32 pid) = 0;
    // The element that stands for the whole desktop ("AXFocusedUIElement" of the focused app).
    virtual AXElement systemWideElement() = 0;

    // Whether this process may use Accessibility; asked afresh on every call. With `prompt` true
    // the system asks the user for the permission when it is not granted yet.
    virtual bool isProcessTrusted(bool prompt = false) = 0;

    // Opens the desktop's own settings for the permission, where this desktop has a panel that
    // shows it; otherwise does nothing. On an AT-SPI desktop "trusted" means the accessibility bus answers
    // and is switched on (org.a11y.Status IsEnabled), and the prompt is this program's own
    // confirmation before it switches the bus on; toolkits decide at start-up whether to publish
    // their fields, so applications started before that may need a restart.
    virtual void openPermissionSettings() = 0;

    // Whether elements of this service may be used from any thread. A backend whose calls wait on
    // other processes says yes, so that long reads (a capture) can leave the main thread free; the
    // simulated desktop says no and is used from the main thread only.
    virtual bool answersOnAnyThread() const { return false; }

    // Whether the backend itself carries out "AXReplaceRangeWithText" for any editable text, in
    // place and without selecting the range first; a write then tries it before any other way. On
    // the Mac it is an attribute of some applications' own, which plain text views often ignore.
    virtual bool replacesRangesInPlace() const { return false; }

    // An observer of one application's notifications; fails with the platform's error.
    virtual AXResult<std::unique_ptr<AXObserver>> createObserver(qint32 pid,
                                                                 AXObserver::Callback callback) = 0;
};

} // namespace tazel

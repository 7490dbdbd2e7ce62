#pragma once

#include "Platform/AXUIElement.h"
#include "Platform/Accessibility.h"
#include "Platform/RunningApplication.h"
#include "TazelKit/Focus/FocusChangeSignal.h"

namespace tazel {

// The Accessibility reads and writes of the focus watcher.
class FocusObservationAccess {
public:
    virtual ~FocusObservationAccess() = default;
    // Asks the application to build its element tree; results are ignored.
    virtual void enableAccessibility(const AppRef& app) = 0;
    // A text element the watcher may follow (never a password field).
    virtual bool isEditable(const AXElement& element) = 0;
    // The element's fingerprint; the value is hashed only when its count is at most `maximumLength`.
    virtual FocusChangeSignal signal(const AXElement& element, std::optional<qint64> maximumLength) = 0;
};

// The watcher's access through the system's Accessibility service.
class SystemFocusObservationAccess : public FocusObservationAccess {
public:
    explicit SystemFocusObservationAccess(Accessibility& accessibility) : accessibility_(accessibility) {}

    void enableAccessibility(const AppRef& app) override;
    bool isEditable(const AXElement& element) override;
    FocusChangeSignal signal(const AXElement& element, std::optional<qint64> maximumLength) override;

private:
    Accessibility& accessibility_;
};

} // namespace tazel

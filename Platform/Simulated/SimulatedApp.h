#pragma once

#include "Platform/RunningApplication.h"
#include "Platform/Simulated/SimulatedElement.h"

#include <QStringList>

#include <memory>

namespace tazel {

class SimulatedTextElement;

// A simulated running application: its identity, its element tree (the application element at
// the root, windows below it), the focused element, and the ways it departs from the rules.
class SimulatedApp : public RunningApplication, public std::enable_shared_from_this<SimulatedApp> {
public:
    // How this application departs from well-behaved Accessibility and keyboard handling.
    struct Quirks {
        bool ignoresSelectedTextWrites =
            false;                            // setting "AXSelectedText" reports success and changes nothing
        bool lacksRangeReplacement = false;   // "AXReplaceRangeWithText" is not offered at all
        bool ignoresRangeReplacement = false; // "AXReplaceRangeWithText" reports success and changes nothing
        bool ignoresValueWrites = false;      // setting "AXValue" reports success and changes nothing
        double valueUpdateDelay = 0;  // text written through Accessibility lands this many seconds late
        bool noAccessibility = false; // every Accessibility call fails (cannot complete); keys still work
        bool lazyElementTree =
            false; // no focused element until "AXManualAccessibility" or "AXEnhancedUserInterface" is set
        bool lacksStringForRange =
            false; // "AXStringForRange" is not offered (parameterized attribute unsupported)
        bool ignoresAccessibilityCaret =
            false;                 // setting "AXSelectedTextRange" reports success and moves nothing
        bool ignoresCopy = false;  // Command-C and Command-X never reach the clipboard
        bool ignoresPaste = false; // Command-V leaves the field unchanged
        bool ignoresCollapsedAccessibilityCaret =
            false; // setting a collapsed "AXSelectedTextRange" reports success and moves nothing
        bool arrowsCollapseSelectionBackwards =
            false; // Left and Right on a selection collapse it onto its far end (Right to the start)
        bool showsSelectedTextOnlyAfterRefocus =
            false;           // "AXSelectedText" reads empty until "AXFocused" is set through Accessibility
        double keyDelay = 0; // every key (copy, paste, select all, arrows, typing) and every
                             // "AXSelectedTextRange" change takes effect this many seconds late, in order; a
                             // late paste pastes what the clipboard holds by then
        bool postsNoValueNotifications =
            false; // text fields post no "AXValueChanged" or "AXSelectedTextChanged" notifications
        bool refusesActivation = false; // `activate()` fails: the window manager keeps another in front
        // Reads of these attributes (parameterized ones included) fail with cannotComplete, as when
        // the application is too busy to answer them in time.
        QStringList unansweredReads;
        // Writes of these attributes (the parameterized "AXReplaceRangeWithText" included) are
        // carried out but answered cannotComplete, as when the application answers too late.
        QStringList unansweredWrites;
    };

    SimulatedApp(SimulatedDesktop& desktop, qint32 pid, std::optional<QString> bundleIdentifier,
                 std::optional<QString> name);

    // RunningApplication
    qint32 processIdentifier() const override { return pid_; }
    std::optional<QString> bundleIdentifier() const override { return bundleIdentifier_; }
    std::optional<QString> localizedName() const override { return name_; }
    bool isTerminated() const override { return terminated_; }
    bool activate() override;
    ActivationPolicy activationPolicy() const override { return activationPolicy_; }
    void setActivationPolicy(ActivationPolicy policy) { activationPolicy_ = policy; }
    std::optional<QRectF> windowFrame() const override { return windowFrame_; }
    // Where the application's front window stands (Accessibility coordinates); none unless set.
    void setWindowFrame(std::optional<QRectF> frame) { windowFrame_ = frame; }

    Quirks quirks;

    // The application element, root of the tree.
    std::shared_ptr<SimulatedElement> applicationElement() const { return root_; }
    std::shared_ptr<SimulatedElement> addWindow(const QString& title);
    // A window with one text element of the role, focused, the usual set-up of a test.
    std::shared_ptr<SimulatedTextElement>
    addFocusedTextField(const QString& text = {}, const QString& role = QStringLiteral("AXTextArea"));

    // The element with keyboard focus (as the application knows it, whatever Accessibility says).
    std::shared_ptr<SimulatedElement> focusedElement() const { return focused_.lock(); }
    std::shared_ptr<SimulatedTextElement> focusedTextElement() const;
    void focus(const std::shared_ptr<SimulatedElement>& element);

    // Set by "AXManualAccessibility" or "AXEnhancedUserInterface"; opens a lazy element tree.
    bool accessibilityEnabled() const { return accessibilityEnabled_; }
    void enableAccessibility() { accessibilityEnabled_ = true; }

    // Ends the application: it leaves the running list and its elements stop answering.
    void quit();

private:
    void makeRoot();

    SimulatedDesktop& desktop_;
    qint32 pid_;
    std::optional<QString> bundleIdentifier_;
    std::optional<QString> name_;
    bool terminated_ = false;
    ActivationPolicy activationPolicy_ = ActivationPolicy::regular;
    std::optional<QRectF> windowFrame_;
    bool accessibilityEnabled_ = false;
    std::shared_ptr<SimulatedElement> root_;
    std::weak_ptr<SimulatedElement> focused_;

    friend class SimulatedDesktop;
};

using SimulatedAppPtr = std::shared_ptr<SimulatedApp>;

} // namespace tazel

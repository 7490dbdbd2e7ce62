#pragma once

#include "Platform/Accessibility.h"
#include "Platform/Linux/AccessibilityStatus.h"
#include "Platform/Linux/AtspiBusWatcher.h"
#include "Platform/Linux/AtspiSession.h"

#include <QDBusConnection>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace tazel {

// Accessibility of the real desktop over AT-SPI 2 (libatspi).
//
// Attributes, by element:
//
// | attribute                         | AT-SPI source                                                   |
// |-----------------------------------|-----------------------------------------------------------------|
// | system-wide AXFocusedApplication  | the application of the frontmost window's process (EWMH)        |
// | system-wide AXFocusedUIElement    | the focused object of that application                          |
// | application AXFocusedUIElement    | the last object its "object:state-changed:focused" events named |
// |                                   | while it keeps the focused state, else the focused object found |
// |                                   | below its windows (active window first)                         |
// | application AXWindows, AXChildren | the application's children                                      |
// | application AXFocusedWindow,      | the child window with the active state; while none has it (the  |
// |   AXMainWindow                    | keyboard is elsewhere), the one that had it last                |
// | AXRole                            | the role: entry, spin button -> AXTextField; text, paragraph -> |
// |                                   | AXTextField, or AXTextArea with the multi-line state; document  |
// |                                   | text -> AXTextArea; password text -> AXTextField; combo box ->  |
// |                                   | AXComboBox; web document -> AXWebArea; frame, window, dialog -> |
// |                                   | AXWindow; application -> AXApplication (AtspiRoles.cpp)         |
// | AXSubrole                         | "AXSecureTextField" for the password-text role, else no value   |
// | AXTitle, AXDescription            | the name, the description                                       |
// | AXValue                           | Text: the whole text; set: EditableText SetTextContents (below) |
// | AXNumberOfCharacters              | Text: the whole text's length in UTF-16 units                   |
// | AXSelectedText                    | Text: the text of the first selection, "" at a caret; set:      |
// |                                   | EditableText InsertText after it + DeleteText, caret after      |
// | AXSelectedTextRange               | Text: the first selection, else the caret as an empty range;    |
// |                                   | set: SetSelection / AddSelection, or SetCaretOffset when empty  |
// | AXFocused                         | the focused state; set true: Component GrabFocus, unless the    |
// |                                   | element has the focused state already                           |
// | AXEnabled                         | the enabled or sensitive state                                  |
// | AXPosition, AXSize, AXFrame       | Component extents in screen coordinates (top left, y down)      |
// | AXParent, AXChildren              | the parent (an application becomes its application element),  |
// |                                   | the children                                                    |
// | AXWindow, AXTopLevelUIElement     | the ancestor (or the element) that is a child of the            |
// |                                   | application, whatever its role                                  |
// | AXIdentifier                      | the accessible ID, where the toolkit sets one                   |
// | AXPlaceholderValue                | the object attribute "placeholder-text", where the toolkit has  |
// |                                   | one                                                             |
// | AXStringForRange (range)          | Text: that stretch of the whole text                            |
// | AXBoundsForRange (range)          | Text: range extents; an empty range gives the caret line, zero  |
// |                                   | wide, beside the character there (after the last at the end)    |
// | AXReplaceRangeWithText            | EditableText InsertText after the range + DeleteText, the       |
// |                                   | user's caret kept (AtspiElementAccess); answers true            |
// | anything else, and every write    | attributeUnsupported (parameterized: its own unsupported code), |
// |   not named above                 | "AXManualAccessibility" and "AXEnhancedUserInterface" included  |
//
// Offsets: AT-SPI counts characters (code points; Qt's bridge counts UTF-16 units), the
// Accessibility interface UTF-16 units; every offset is converted over the field's whole text, and
// a range that would split a surrogate pair is refused with illegalArgument, never rounded.
// A password field's text is never asked for: its AXValue, AXSelectedText, AXNumberOfCharacters
// and range reads answer attributeUnsupported without a call, and writes to it are refused.
//
// Notifications, from AT-SPI events: "object:text-changed" -> AXValueChanged;
// "object:text-caret-moved" and "object:text-selection-changed" -> AXSelectedTextChanged;
// "object:state-changed:focused" (gained) -> AXFocusedUIElementChanged; "window:activate" ->
// AXFocusedWindowChanged and AXMainWindowChanged. Other names may be registered and never arrive.
//
// Writes that change the text are sent to the application as one burst of requests
// (AtspiTextEdit), the new text inserted before the old is deleted, and their answer is awaited for
// as long as a slow application may take (15 s), while the AT-SPI thread goes on serving other
// calls: whenever the application wakes, it carries out the whole change, never half of it.
//
// Errors: every call runs on the AT-SPI thread within the time-out (1 s unless set) and answers
// cannotComplete when it does not finish in time or the exchange fails; an object that is gone
// answers invalidUIElement. An application that let a call time out is answered cannotComplete at
// once for a few seconds (AtspiDispatcher), until it answers again. Without the accessibility bus
// every call answers apiDisabled.
//
// Trust: the accessibility bus answers and is switched on (org.a11y.Status IsEnabled). The
// prompt is the program's own confirmation (`permissionPrompt`); when the user agrees, IsEnabled
// is switched on. Toolkits decide at start-up whether to publish their trees, so applications
// started before that may need a restart.
//
// A restart of the accessibility bus (its launcher, org.a11y.Bus, gets a new owner) is followed:
// the service connects to the new bus, says so in the log, and reaches the applications on it.
// Calls on elements of the old bus fail from then on, never answered by whichever application
// has their bus name on the new one. Applications that stay on the old bus are not reached until
// they restart too.
//
// Every member may be called from any thread; observers deliver on the main thread.
class LinuxAccessibility : public Accessibility {
public:
    struct Options {
        std::chrono::milliseconds timeout{1000};
        // Asks the user whether to switch accessibility on; true when they agree.
        std::function<bool()> permissionPrompt;
        // The process of the frontmost application (the system-wide element's focus).
        std::function<std::optional<qint32>()> frontmostProcess;
        // The session bus that carries org.a11y.Bus.
        QDBusConnection sessionBus = QDBusConnection::sessionBus();
    };

    // A desktop's own settings panel for the accessibility switch: its program and arguments.
    struct SettingsPanel {
        QString program;
        QStringList arguments;
    };
    // The panel that shows the switch on the desktop named by XDG_CURRENT_DESKTOP ("XFCE",
    // "ubuntu:GNOME"); none where the desktop's settings have no such switch.
    static std::optional<SettingsPanel> settingsPanel(const QString& currentDesktop);

    explicit LinuxAccessibility(Options options);
    ~LinuxAccessibility() override;

    AXElement applicationElement(qint32 pid) override;
    AXElement systemWideElement() override;
    bool isProcessTrusted(bool prompt = false) override;
    void openPermissionSettings() override;
    AXResult<std::unique_ptr<AXObserver>> createObserver(qint32 pid, AXObserver::Callback callback) override;
    bool answersOnAnyThread() const override { return true; }
    bool replacesRangesInPlace() const override { return true; }

    // Whether the accessibility bus is connected (it is connected to again when it restarts).
    bool connected() const { return session_->connected(); }
    // Whether org.a11y.Status IsEnabled reads true; nothing when the bus does not answer.
    std::optional<bool> accessibilityEnabled();
    // Switches org.a11y.Status IsEnabled; false when the bus refused.
    bool setAccessibilityEnabled(bool enabled);

private:
    Options options_;
    AccessibilityStatus status_;
    std::shared_ptr<AtspiSession> session_;
    // A restarted accessibility bus is connected to again.
    AtspiBusWatcher busWatcher_;
};

} // namespace tazel

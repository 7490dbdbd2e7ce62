/*
 * Answers reads and writes of named "AX" attributes by asking libatspi about AT-SPI objects. The
 * public functions split by the kind of element: system-wide and application elements are resolved
 * through the session to a root or a focused object, while an object element is asked directly.
 * Text goes through `textOf`, whose `TextAccess` converts between the UTF-16 ranges of callers and
 * the toolkit's offsets. Text changes take their own path: `textChange` builds an `AtspiTextEdit`
 * from the present state, and `changeText` sends it and reports through a callback. All of it
 * belongs on the AT-SPI thread.
 */
#include "Platform/Linux/AtspiElementAccess.h"

#include "Platform/Linux/AtspiRoles.h"
#include "Platform/Linux/AtspiTextEdit.h"
#include "Platform/Linux/CharacterOffsets.h"
#include "Platform/Linux/LinuxAXElement.h"

#include <atspi/atspi.h>

#include <cstring>
#include <memory>

namespace tazel::AtspiElementAccess {

namespace {

using Value = AXResult<AXAttributeValue>;
using CharacterOffsets::CharacterRange;

// ---- small RAII helpers over GLib ----

template <class T>
struct GObjectRelease {
    void operator()(T* object) const {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};
// Owns one reference to a GObject, so that the many early returns below give back what libatspi's
// getters handed out.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectRelease<T>>;

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};
template <class T>
using GMemory = std::unique_ptr<T, GFree>;

// A GError to fill in; converts into the Accessibility error it stands for.
class CallError {
public:
    CallError() = default;
    CallError(const CallError&) = delete;
    CallError& operator=(const CallError&) = delete;
    ~CallError() {
        if (error_ != nullptr) {
            g_error_free(error_);
        }
    }
    // GLib wants the pointer to be null when a call receives it, so callers test `failed()` before
    // they pass the same object to a second call.
    GError** out() { return &error_; }
    bool failed() const { return error_ != nullptr; }

    AXError code() const {
        if (error_ == nullptr) {
            return AXError::success;
        }
        const char* message = error_->message != nullptr ? error_->message : "";
        // The kind of failure is read from the message text, case-sensitively. A message
        // containing "ServiceUnknown" gives invalidUIElement, since the object's application is
        // gone and asking again will not help; a message with none of these words gives
        // cannotComplete.
        for (const char* gone :
             {"UnknownObject", "ServiceUnknown", "NameHasNoOwner", "Disconnected", "not connected"}) {
            if (std::strstr(message, gone) != nullptr) {
                return AXError::invalidUIElement;
            }
        }
        return AXError::cannotComplete; // time-outs and every other failure of the exchange
    }

private:
    GError* error_ = nullptr;
};

// ---- reading an object ----

struct States {
    // Null when the states could not be read. `has` then answers false whatever the state, so a
    // failed read looks the same as a state that is not set.
    GObjectPtr<AtspiStateSet> set;
    bool has(AtspiStateType state) const { return set && atspi_state_set_contains(set.get(), state); }
};

States statesOf(AtspiAccessible* object) {
    return States{GObjectPtr<AtspiStateSet>(atspi_accessible_get_state_set(object))};
}

// The AT-SPI role is kept beside the mapped one because callers look for ATSPI_ROLE_APPLICATION to
// recognize the root of an application.
struct RoleInfo {
    AtspiRole atspiRole = ATSPI_ROLE_INVALID;
    AtspiRoles::Mapping mapping;
};

AXResult<RoleInfo> roleOf(AtspiAccessible* object) {
    CallError error;
    const AtspiRole role = atspi_accessible_get_role(object, error.out());
    if (error.failed()) {
        return AXResult<RoleInfo>::failure(error.code());
    }
    // The mapping takes the multi-line state as well as the role, which costs a second read. If
    // that one fails, the object counts as single-line, and the role is still answered.
    const bool multiLine = statesOf(object).has(ATSPI_STATE_MULTI_LINE);
    return {AXError::success, RoleInfo{role, AtspiRoles::map(role, multiLine)}};
}

bool isSecure(AtspiAccessible* object) {
    const AXResult<RoleInfo> role = roleOf(object);
    return role.ok() && role.value.mapping.subrole == QLatin1String("AXSecureTextField");
}

// The text interface of an element together with its whole text, which every offset is
// converted over.
struct TextAccess {
    GObjectPtr<AtspiText> text;
    QString content;
    // True when the toolkit's offsets are UTF-16 units. False when they are characters, and also
    // for a text in which the two counts are equal and no conversion is needed.
    bool utf16 = false;

    // Between the toolkit's offsets and UTF-16 ranges.
    std::optional<TextRange> toRange(qsizetype start, qsizetype end) const {
        // Take a text of "a", one character outside the Basic Multilingual Plane, and "b": 3
        // characters, but 4 UTF-16 units. With `utf16` set, the toolkit's offsets 1 to 3 give
        // location 1 and length 2. Without it, the middle character is 1 to 2 for the toolkit, and
        // the conversion has to arrive at that same location and length.
        if (utf16) {
            if (start < 0 || end < start || end > content.size()) {
                return std::nullopt;
            }
            return TextRange{start, end - start};
        }
        return CharacterOffsets::utf16Range(content, start, end);
    }
    std::optional<CharacterRange> toOffsets(TextRange range) const {
        // The way back, from a location and length to a start and an end. In the text of three
        // characters and four units, location 1 with length 2 becomes 1 to 3 here. Length 1 would
        // end between the two halves of the middle character and is refused, though both ends lie
        // within the text.
        if (utf16) {
            if (range.location < 0 || range.length < 0 || range.end() > content.size()) {
                return std::nullopt;
            }
            if (!CharacterOffsets::characterRange(content, range)) {
                return std::nullopt; // splits a surrogate pair
            }
            return CharacterRange{range.location, range.end()};
        }
        return CharacterOffsets::characterRange(content, range);
    }
};

AXResult<TextAccess> textOf(AtspiAccessible* object) {
    GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(object));
    if (!text) {
        return AXResult<TextAccess>::failure(AXError::attributeUnsupported);
    }
    CallError error;
    // The end -1 asks for the text to its end. All of it is needed even for a short range, since
    // characters and UTF-16 units can only be matched by counting from the start.
    const GMemory<gchar> content(atspi_text_get_text(text.get(), 0, -1, error.out()));
    if (error.failed()) {
        return AXResult<TextAccess>::failure(error.code());
    }
    TextAccess access{std::move(text), QString::fromUtf8(content ? content.get() : ""), false};
    // AT-SPI counts characters, but Qt's bridge counts UTF-16 units. The two differ only in texts
    // with characters outside the Basic Multilingual Plane; there the toolkit's own count tells.
    if (CharacterOffsets::characterCount(access.content) != access.content.size()) {
        const gint count = atspi_text_get_character_count(access.text.get(), error.out());
        if (error.failed()) {
            return AXResult<TextAccess>::failure(error.code());
        }
        // For a text of 3 characters in 4 units, a toolkit that answers 4 counts UTF-16 units, and
        // one that answers 3 counts characters. Another number, as when the text changed between
        // the two reads, is taken to mean characters.
        access.utf16 = count == access.content.size();
    }
    return {AXError::success, std::move(access)};
}

// The selection in the toolkit's offsets: the first selected stretch, else the caret.
std::optional<std::pair<qsizetype, qsizetype>> selectionOf(AtspiText* text, CallError& error) {
    const gint count = atspi_text_get_n_selections(text, error.out());
    if (error.failed()) {
        return std::nullopt;
    }
    if (count > 0) {
        const GMemory<AtspiRange> range(atspi_text_get_selection(text, 0, error.out()));
        if (error.failed()) {
            return std::nullopt;
        }
        // A selection without length says no more than the caret does, so it falls through to the
        // caret's offset. The ends are put in order: a selection reported as 9 to 4 is returned as
        // 4 to 9.
        if (range && range->start_offset != range->end_offset) {
            return std::pair<qsizetype, qsizetype>{std::min(range->start_offset, range->end_offset),
                                                   std::max(range->start_offset, range->end_offset)};
        }
    }
    const gint caret = atspi_text_get_caret_offset(text, error.out());
    // An empty result thus has two meanings, a failed call or no caret to report, and callers must
    // look at `error.failed()` to tell them apart.
    if (error.failed() || caret < 0) {
        return std::nullopt;
    }
    return std::pair<qsizetype, qsizetype>{caret, caret};
}

AXResult<TextRange> selectedRangeOf(AtspiAccessible* object) {
    AXResult<TextAccess> access = textOf(object);
    if (!access.ok()) {
        return AXResult<TextRange>::failure(access.error);
    }
    CallError error;
    const auto selection = selectionOf(access.value.text.get(), error);
    if (error.failed()) {
        return AXResult<TextRange>::failure(error.code());
    }
    if (!selection) {
        return AXResult<TextRange>::failure(AXError::noValue);
    }
    const std::optional<TextRange> range = access.value.toRange(selection->first, selection->second);
    if (!range) {
        return AXResult<TextRange>::failure(AXError::noValue); // the text changed between the reads
    }
    return {AXError::success, *range};
}

AXResult<QRectF> extentsOf(AtspiAccessible* object) {
    GObjectPtr<AtspiComponent> component(atspi_accessible_get_component_iface(object));
    if (!component) {
        return AXResult<QRectF>::failure(AXError::attributeUnsupported);
    }
    CallError error;
    const GMemory<AtspiRect> rect(
        atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out()));
    // No rectangle and no error is answered with noValue, so that the line below has a rectangle
    // to read.
    if (error.failed() || !rect) {
        return AXResult<QRectF>::failure(error.failed() ? error.code() : AXError::noValue);
    }
    return {AXError::success, QRectF(rect->x, rect->y, rect->width, rect->height)};
}

// An empty result means either that the call failed or that the object lacks the attribute;
// `error` tells which.
std::optional<QString> objectAttribute(AtspiAccessible* object, const char* key, CallError& error) {
    GHashTable* table = atspi_accessible_get_attributes(object, error.out());
    if (table == nullptr) {
        return std::nullopt;
    }
    const auto* found = static_cast<const char*>(g_hash_table_lookup(table, key));
    // `found` points into the table, so the text is copied before the table is released.
    std::optional<QString> value = found != nullptr ? std::optional(QString::fromUtf8(found)) : std::nullopt;
    g_hash_table_unref(table);
    return value;
}

// An object's accessible id, meant to identify it for as long as it lives: asked of the application
// once and then kept on the object (libatspi keeps no copy). Empty when it has none.
std::optional<QString> accessibleIdOf(AtspiAccessible* object, CallError& error) {
    static const GQuark kept = g_quark_from_static_string("tazel-accessible-id");
    if (const auto* known = static_cast<const gchar*>(g_object_get_qdata(G_OBJECT(object), kept))) {
        return QString::fromUtf8(known);
    }
    gchar* identifier = atspi_accessible_get_accessible_id(object, error.out());
    if (error.failed()) {
        g_free(identifier);
        return std::nullopt;
    }
    // "No id" is stored as an empty string. A null would look like "not asked yet" at the next
    // call and cost another round trip to the application.
    if (identifier == nullptr) {
        identifier = g_strdup("");
    }
    // From here on the object owns the string and frees it together with itself, so `identifier`
    // is still valid in the next line.
    g_object_set_qdata_full(G_OBJECT(object), kept, identifier, &g_free);
    return QString::fromUtf8(identifier);
}

// Takes over the caller's reference to `adopted`, which is why callers pass `release()` or a fresh
// g_object_ref. An object with the application role becomes the application element of its
// process, so that AXParent of a window leads to an element that answers application attributes.
// Without a known process, or when the role cannot be read, it stays a plain object element.
AXElement elementFor(const LinuxAXElement& from, AtspiAccessible* adopted) {
    const auto& session = from.session();
    AtspiHandle handle = session->adopt(adopted);
    if (!handle) {
        return nullptr;
    }
    const std::optional<qint32> pid = session->processOf(handle.get());
    const AXResult<RoleInfo> role = roleOf(handle.get());
    if (role.ok() && role.value.atspiRole == ATSPI_ROLE_APPLICATION && pid) {
        return LinuxAXElement::application(session, *pid);
    }
    return LinuxAXElement::object(session, std::move(handle), pid);
}

// Errors are ignored here: a child that cannot be had is left out, so positions in the result need
// not match the toolkit's indexes. A failed count of -1 skips the loop and gives an empty list,
// which callers cannot tell from an object without children.
std::vector<GObjectPtr<AtspiAccessible>> childrenOf(AtspiAccessible* object) {
    std::vector<GObjectPtr<AtspiAccessible>> children;
    const gint count = atspi_accessible_get_child_count(object, nullptr);
    for (gint i = 0; i < count; ++i) {
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr)) {
            children.emplace_back(child);
        }
    }
    return children;
}

bool hasState(AtspiAccessible* object, AtspiStateType state) {
    return statesOf(object).has(state);
}

// The focused object below an application: the one its focus events named, else a search of its
// windows, the active one first.
AtspiHandle focusedObject(AtspiSession& session, AtspiAccessible* root) {
    if (AtspiHandle tracked = session.trackedFocus(AtspiSession::addressOf(root).busName)) {
        return tracked;
    }
    std::vector<GObjectPtr<AtspiAccessible>> windows = childrenOf(root);
    // The stable form keeps the toolkit's order within both groups: of windows A, B and C with C
    // active, the order becomes C, A, B.
    std::stable_partition(windows.begin(), windows.end(),
                          [](const auto& window) { return statesOf(window.get()).has(ATSPI_STATE_ACTIVE); });
    int budget = 5000; // objects visited at most: a huge tree costs a bounded search
    std::vector<GObjectPtr<AtspiAccessible>> stack;
    // Pushed in reverse because the last one pushed is visited first: C, A, B go in as B, A, C.
    // Children are pushed the same way below, so the walk goes depth first and in the toolkit's
    // order, and finishes the active window before it starts on another.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        stack.push_back(std::move(*it));
    }
    while (!stack.empty() && budget-- > 0) {
        GObjectPtr<AtspiAccessible> node = std::move(stack.back());
        stack.pop_back();
        const States states = statesOf(node.get());
        if (states.has(ATSPI_STATE_FOCUSED)) {
            return session.adopt(node.release());
        }
        // A node that is neither showing nor active is passed over with everything below it, so
        // hidden parts of the tree use up no more of the budget. The test for focus comes first,
        // so a focused node is found even when it reports neither of these states.
        if (!states.has(ATSPI_STATE_SHOWING) && !states.has(ATSPI_STATE_ACTIVE)) {
            continue;
        }
        std::vector<GObjectPtr<AtspiAccessible>> children = childrenOf(node.get());
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.push_back(std::move(*it));
        }
    }
    return nullptr;
}

// The two errors differ: cannotComplete means that the process has no root to ask, noValue that it
// has one but no focused object was found below it within the search's limits.
Value focusedElementOf(const LinuxAXElement& from, qint32 pid) {
    auto& session = *from.session();
    const AtspiHandle root = session.applicationRoot(pid);
    if (!root) {
        return Value::failure(AXError::cannotComplete);
    }
    AtspiHandle focused = focusedObject(session, root.get());
    if (!focused) {
        return Value::failure(AXError::noValue);
    }
    return {AXError::success, LinuxAXElement::object(from.session(), std::move(focused), pid)};
}

// ---- the three kinds of element ----

Value readSystemWide(const LinuxAXElement& self, const QString& name) {
    auto& session = *self.session();
    std::optional<qint32> frontmost;
    // The callback is optional. Without one, or when it names no process, `frontmost` stays empty;
    // AXFocusedApplication then has no value, and AXFocusedUIElement turns to the session's last
    // focus.
    if (self.frontmostProcess()) {
        frontmost = self.frontmostProcess()();
    }
    if (name == QLatin1String("AXFocusedApplication")) {
        // A frontmost process without an accessibility root counts as no application, because the
        // element made for it could answer none of its attributes.
        if (!frontmost || !session.applicationRoot(*frontmost)) {
            return Value::failure(AXError::noValue);
        }
        return {AXError::success, LinuxAXElement::application(self.session(), *frontmost)};
    }
    if (name == QLatin1String("AXFocusedUIElement")) {
        if (frontmost) {
            return focusedElementOf(self, *frontmost);
        }
        AtspiHandle last = session.lastFocus();
        if (!last) {
            return Value::failure(AXError::noValue);
        }
        // Must come before `last` is moved into the new element in the next line.
        const std::optional<qint32> pid = session.processOf(last.get());
        return {AXError::success, LinuxAXElement::object(self.session(), std::move(last), pid)};
    }
    if (name == QLatin1String("AXRole")) {
        return {AXError::success, QStringLiteral("AXSystemWide")};
    }
    return Value::failure(AXError::attributeUnsupported);
}

// An application element holds a pid rather than an object, and its root is looked up anew for
// each read. The pid must be set, as it is dereferenced without a test. Without a root even AXRole
// answers cannotComplete, so a caller can use it to see whether the application is reachable.
Value readApplication(const LinuxAXElement& self, const QString& name) {
    const qint32 pid = *self.knownPid();
    const AtspiHandle root = self.session()->applicationRoot(pid);
    if (!root) {
        return Value::failure(AXError::cannotComplete);
    }
    if (name == QLatin1String("AXRole")) {
        return {AXError::success, QStringLiteral("AXApplication")};
    }
    if (name == QLatin1String("AXTitle")) {
        CallError error;
        const GMemory<gchar> title(atspi_accessible_get_name(root.get(), error.out()));
        return error.failed() ? Value::failure(error.code())
                              : Value{AXError::success, QString::fromUtf8(title ? title.get() : "")};
    }
    if (name == QLatin1String("AXFocusedUIElement")) {
        return focusedElementOf(self, pid);
    }
    // Both names give the same list, since AT-SPI puts an application's top-level windows directly
    // below its root.
    if (name == QLatin1String("AXWindows") || name == QLatin1String("AXChildren")) {
        AXAttributeValue::Array windows;
        for (auto& child : childrenOf(root.get())) {
            windows.emplace_back(elementFor(self, child.release()));
        }
        return {AXError::success, AXAttributeValue(std::move(windows))};
    }
    if (name == QLatin1String("AXFocusedWindow") || name == QLatin1String("AXMainWindow")) {
        auto& session = *self.session();
        // The two names are not told apart: the first window with the active state answers both,
        // and the session is told of it before `release()` empties `child`. While another
        // application is in front, no window here may be active, and the one noted earlier is
        // given instead.
        for (auto& child : childrenOf(root.get())) {
            if (statesOf(child.get()).has(ATSPI_STATE_ACTIVE)) {
                session.noteActiveWindow(child.get());
                return {AXError::success, elementFor(self, child.release())};
            }
        }
        if (AtspiHandle kept = session.lastActiveWindow(root.get())) {
            // The added reference is the one `elementFor` takes over; `kept` still gives back its
            // own.
            return {AXError::success,
                    elementFor(self, static_cast<AtspiAccessible*>(g_object_ref(kept.get())))};
        }
        return Value::failure(AXError::noValue);
    }
    return Value::failure(AXError::attributeUnsupported);
}

Value readObject(const LinuxAXElement& self, const QString& name) {
    AtspiAccessible* object = self.atspiObject();
    // Read first whatever the attribute: it shows that the object still answers, which later reads
    // that ignore errors would not, and it settles `secure` before a text could be fetched.
    const AXResult<RoleInfo> role = roleOf(object);
    if (!role.ok()) {
        return Value::failure(role.error);
    }
    const bool secure = role.value.mapping.subrole == QLatin1String("AXSecureTextField");
    if (name == QLatin1String("AXRole")) {
        return {AXError::success, role.value.mapping.role};
    }
    if (name == QLatin1String("AXSubrole")) {
        return role.value.mapping.subrole ? Value{AXError::success, *role.value.mapping.subrole}
                                          : Value::failure(AXError::noValue);
    }
    if (name == QLatin1String("AXTitle") || name == QLatin1String("AXDescription")) {
        CallError error;
        const GMemory<gchar> text(name == QLatin1String("AXTitle")
                                      ? atspi_accessible_get_name(object, error.out())
                                      : atspi_accessible_get_description(object, error.out()));
        return error.failed() ? Value::failure(error.code())
                              : Value{AXError::success, QString::fromUtf8(text ? text.get() : "")};
    }
    if (name == QLatin1String("AXValue") || name == QLatin1String("AXNumberOfCharacters") ||
        name == QLatin1String("AXSelectedText")) {
        if (secure) {
            return Value::failure(AXError::attributeUnsupported); // a password is never read
        }
        AXResult<TextAccess> access = textOf(object);
        if (!access.ok()) {
            return Value::failure(access.error);
        }
        const QString& content = access.value.content;
        if (name == QLatin1String("AXValue")) {
            return {AXError::success, content};
        }
        // The length is in UTF-16 units, like the ranges callers pass in and get back, even when
        // the toolkit counts characters.
        if (name == QLatin1String("AXNumberOfCharacters")) {
            return {AXError::success, qint64{content.size()}};
        }
        CallError error;
        const auto selection = selectionOf(access.value.text.get(), error);
        if (error.failed()) {
            return Value::failure(error.code());
        }
        const std::optional<TextRange> range =
            selection ? access.value.toRange(selection->first, selection->second) : std::nullopt;
        // A missing caret, a caret without a selection and a range that no longer fits the text
        // all give an empty string and success. AXSelectedTextRange answers noValue for the first
        // and the last of these, and a range of length 0 for the second.
        return {AXError::success, range ? content.mid(range->location, range->length) : QString()};
    }
    if (name == QLatin1String("AXSelectedTextRange")) {
        const AXResult<TextRange> range = selectedRangeOf(object);
        return range.ok() ? Value{AXError::success, range.value} : Value::failure(range.error);
    }
    if (name == QLatin1String("AXFocused") || name == QLatin1String("AXEnabled")) {
        const States states = statesOf(object);
        // Either of the two states makes an object enabled, so a toolkit that sets just one of
        // them is understood too.
        const bool answer = name == QLatin1String("AXFocused")
                                ? states.has(ATSPI_STATE_FOCUSED)
                                : states.has(ATSPI_STATE_ENABLED) || states.has(ATSPI_STATE_SENSITIVE);
        return {AXError::success, answer};
    }
    if (name == QLatin1String("AXPosition") || name == QLatin1String("AXSize") ||
        name == QLatin1String("AXFrame")) {
        const AXResult<QRectF> extents = extentsOf(object);
        if (!extents.ok()) {
            return Value::failure(extents.error);
        }
        if (name == QLatin1String("AXPosition")) {
            return {AXError::success, extents.value.topLeft()};
        }
        if (name == QLatin1String("AXSize")) {
            return {AXError::success, extents.value.size()};
        }
        return {AXError::success, extents.value};
    }
    if (name == QLatin1String("AXParent")) {
        CallError error;
        AtspiAccessible* parent = atspi_accessible_get_parent(object, error.out());
        if (error.failed() || parent == nullptr) {
            return Value::failure(error.failed() ? error.code() : AXError::noValue);
        }
        return {AXError::success, elementFor(self, parent)};
    }
    if (name == QLatin1String("AXChildren")) {
        AXAttributeValue::Array children;
        for (auto& child : childrenOf(object)) {
            children.emplace_back(elementFor(self, child.release()));
        }
        return {AXError::success, AXAttributeValue(std::move(children))};
    }
    if (name == QLatin1String("AXWindow") || name == QLatin1String("AXTopLevelUIElement")) {
        // The ancestor that is a child of the application, whatever its role: Qt gives a plain
        // widget at the top the role of a group.
        GObjectPtr<AtspiAccessible> current(static_cast<AtspiAccessible*>(g_object_ref(object)));
        // Climbs with two objects in hand: `current` is the answer as soon as `parent` proves to
        // be the application. From a button in a group in a window, `current` is the button, the
        // group and then the window, whose parent has the application role. A window asked about
        // itself is found in the first round. The limit of 200 ends a climb in which parents form
        // a circle; that, like a chain that ends without an application, gives noValue.
        for (int depth = 0; current && depth < 200; ++depth) {
            CallError error;
            GObjectPtr<AtspiAccessible> parent(atspi_accessible_get_parent(current.get(), error.out()));
            if (error.failed()) {
                return Value::failure(error.code());
            }
            if (!parent) {
                break;
            }
            const AXResult<RoleInfo> parentRole = roleOf(parent.get());
            if (!parentRole.ok()) {
                return Value::failure(parentRole.error);
            }
            if (parentRole.value.atspiRole == ATSPI_ROLE_APPLICATION) {
                return {AXError::success, elementFor(self, current.release())};
            }
            current = std::move(parent);
        }
        return Value::failure(AXError::noValue);
    }
    if (name == QLatin1String("AXIdentifier")) {
        CallError error;
        const std::optional<QString> identifier = accessibleIdOf(object, error);
        if (error.failed()) {
            return Value::failure(error.code());
        }
        // An empty id is how `accessibleIdOf` remembers that there is none, so it is answered with
        // noValue and not as an empty string.
        return identifier && !identifier->isEmpty() ? Value{AXError::success, *identifier}
                                                    : Value::failure(AXError::noValue);
    }
    if (name == QLatin1String("AXPlaceholderValue")) {
        CallError error;
        const std::optional<QString> placeholder = objectAttribute(object, "placeholder-text", error);
        if (error.failed()) {
            return Value::failure(error.code());
        }
        return placeholder ? Value{AXError::success, *placeholder} : Value::failure(AXError::noValue);
    }
    return Value::failure(AXError::attributeUnsupported);
}

// ---- writing ----

// Whether the object belongs to a Qt application. Qt's bridge reads the length of an insertion
// in UTF-16 units where GTK's reads bytes; the toolkit's name is on the application's root.
bool isQt(AtspiAccessible* object) {
    // `parent` is the base struct inside libatspi's object, not the parent in the tree, and `app`
    // is the record of the application the object came from. When the record, its root or the
    // toolkit's name is missing, the object is treated as not being Qt's.
    AtspiApplication* app = object->parent.app;
    if (app == nullptr || app->root == nullptr) {
        return false;
    }
    const GMemory<gchar> name(atspi_accessible_get_toolkit_name(app->root, nullptr));
    return name && std::strcmp(name.get(), "Qt") == 0;
}

// The length of a text in the toolkit's offsets: UTF-16 units for Qt, characters otherwise.
int toolkitLength(AtspiAccessible* object, const TextAccess& access, const QString& text) {
    // `access.utf16` alone is not enough: it is set only if the present text has a character
    // outside the Basic Multilingual Plane, while `text` may bring in the first one. Such a
    // character counts 2 for Qt and 1 for a toolkit that counts characters.
    const bool utf16 = access.utf16 || isQt(object);
    return static_cast<int>(utf16 ? text.size() : CharacterOffsets::characterCount(text));
}

// `range` of the object's text replaced by `with`: the new text inserted right after the old one,
// then the old one deleted, so that a change cut short by the application leaves both texts,
// never neither.
AtspiTextEdit replacement(AtspiAccessible* object, CharacterRange range, const QString& with) {
    // Inserting at the end of the range leaves the offsets of the old text as they were, so the
    // deletion can use them unchanged. To replace 2 to 5 by "abcd", the text goes in at 5 and then
    // 2 to 5 is deleted, after which "abcd" stands at 2 to 6. An empty `with` makes no insertion,
    // and an empty range no deletion.
    AtspiTextEdit edit;
    if (!with.isEmpty()) {
        QByteArray bytes = with.toUtf8();
        // Qt's bridge reads the length of an insertion in UTF-16 units where GTK's reads bytes.
        const int length = static_cast<int>(isQt(object) ? with.size() : bytes.size());
        edit.insertion = AtspiTextEdit::Insertion{static_cast<int>(range.end), std::move(bytes), length};
    }
    if (range.end > range.start) {
        edit.deletion = AtspiTextEdit::Span{static_cast<int>(range.start), static_cast<int>(range.end)};
    }
    return edit;
}

// How far after a replaced range a caret may stand and still be kept by writing the text up to
// it again (toolkit offsets).
constexpr qsizetype throughCaretLimit = 256;

// Where a position of the text stands after `range` became `newLength` long: before it, unmoved;
// after it, shifted; inside it, at the end of the new text.
qsizetype mapThroughReplacement(qsizetype position, CharacterRange range, qsizetype newLength) {
    // With 2 to 5 replaced by a text of length 7, position 2 stays, 3 goes to 9, 5 goes to 9 and 8
    // goes to 12. Because the start is tested first, a caret exactly where a text is inserted into
    // an empty range stays in front of the new text.
    if (position <= range.start) {
        return position;
    }
    if (position >= range.end) {
        return position + newLength - (range.end - range.start);
    }
    return range.start + newLength;
}

AXError selectRange(const TextAccess& access, CharacterRange range) {
    AtspiText* text = access.text.get();
    CallError error;
    const gint count = atspi_text_get_n_selections(text, error.out());
    if (error.failed()) {
        return error.code();
    }
    gboolean done = FALSE;
    // An empty range means a caret, so selections are cleared before it is placed. For the rest,
    // selection 0 is changed if there is one and added if there is none.
    if (range.start == range.end) {
        // Counts down because removing a selection renumbers those after it. Errors are ignored
        // here, and the result rests on the caret call that follows.
        for (gint i = count - 1; i >= 0; --i) {
            atspi_text_remove_selection(text, i, nullptr);
        }
        done = atspi_text_set_caret_offset(text, static_cast<gint>(range.start), error.out());
    } else if (count > 0) {
        done = atspi_text_set_selection(text, 0, static_cast<gint>(range.start), static_cast<gint>(range.end),
                                        error.out());
    } else {
        done = atspi_text_add_selection(text, static_cast<gint>(range.start), static_cast<gint>(range.end),
                                        error.out());
    }
    // A toolkit can decline without raising an error by answering FALSE, which is reported as
    // `failure`.
    return error.failed() ? error.code() : done ? AXError::success : AXError::failure;
}

AXError writeObject(const LinuxAXElement& self, const QString& name, const AXAttributeValue& value) {
    AtspiAccessible* object = self.atspiObject();
    if (name == QLatin1String("AXFocused")) {
        if (!value.boolean()) {
            return AXError::illegalArgument;
        }
        if (!*value.boolean()) {
            return AXError::success; // focus goes somewhere by being given, not taken away
        }
        GObjectPtr<AtspiComponent> component(atspi_accessible_get_component_iface(object));
        if (!component) {
            return AXError::attributeUnsupported;
        }
        if (hasState(object, ATSPI_STATE_FOCUSED)) {
            return AXError::success; // a GTK entry focused again selects all its text
        }
        CallError error;
        const gboolean done = atspi_component_grab_focus(component.get(), error.out());
        return error.failed() ? error.code() : done ? AXError::success : AXError::failure;
    }
    // The text itself changes through `changeText`.
    if (name != QLatin1String("AXSelectedTextRange") || isSecure(object)) {
        return AXError::attributeUnsupported; // a password field is never written
    }
    AXResult<TextAccess> access = textOf(object);
    if (!access.ok()) {
        return access.error;
    }
    const std::optional<TextRange> range = value.range();
    const std::optional<CharacterRange> offsets = range ? access.value.toOffsets(*range) : std::nullopt;
    if (!offsets) {
        return AXError::illegalArgument; // out of the text, or through the middle of a character
    }
    return selectRange(access.value, *offsets);
}

// The edit that a text-changing write of `name` makes, or the error that refuses it.
AXResult<AtspiTextEdit> textChange(const LinuxAXElement& self, const QString& name,
                                   const AXAttributeValue& value) {
    using Edit = AXResult<AtspiTextEdit>;
    if (self.kind() != LinuxAXElement::Kind::object) {
        return Edit::failure(name == replaceRangeWithText ? AXError::parameterizedAttributeUnsupported
                                                          : AXError::attributeUnsupported);
    }
    AtspiAccessible* object = self.atspiObject();
    if (isSecure(object)) {
        return Edit::failure(AXError::attributeUnsupported); // a password field is never written
    }
    if (!GObjectPtr<AtspiEditableText>(atspi_accessible_get_editable_text_iface(object))) {
        return Edit::failure(AXError::attributeUnsupported);
    }
    if (name == QLatin1String("AXValue")) {
        const std::optional<QString> text = value.string();
        if (!text) {
            return Edit::failure(AXError::illegalArgument);
        }
        AtspiTextEdit edit;
        // The whole contents are given at once, so neither the present text nor the selection has
        // to be read first, and the edit asks for no selection afterwards.
        edit.contents = text->toUtf8();
        return {AXError::success, std::move(edit)};
    }
    AXResult<TextAccess> access = textOf(object);
    if (!access.ok()) {
        return Edit::failure(access.error);
    }
    CallError error;
    const auto selection = selectionOf(access.value.text.get(), error);
    if (error.failed()) {
        return Edit::failure(error.code());
    }
    if (name == QLatin1String("AXSelectedText")) {
        // The selection becomes the text, with the caret after it.
        const std::optional<QString> text = value.string();
        if (!text) {
            return Edit::failure(AXError::illegalArgument);
        }
        if (!selection) {
            return Edit::failure(AXError::noValue);
        }
        const CharacterRange range{selection->first, selection->second};
        AtspiTextEdit edit = replacement(object, range, *text);
        // The position counts in the text as it stands once the old stretch is gone: with 4 to 7
        // selected and "to" written, the caret goes to 4 + 2 = 6.
        const int caret = static_cast<int>(range.start) + toolkitLength(object, access.value, *text);
        edit.selection = AtspiTextEdit::Span{caret, caret};
        return {AXError::success, std::move(edit)};
    }
    // "AXReplaceRangeWithText": the range becomes the text, and the user's caret or selection stays
    // where it was. Multi-line views carry it through a change by themselves. Single-line entries
    // move the caret to an insertion (GTK to its end, Qt to the end of the text): there a caret at
    // or shortly after the range is kept by writing the text up to it again together with the new
    // one, inserted at the caret itself as the user's typing would be, so that no moment of the
    // change leaves the caret elsewhere; otherwise the selection is put back after the change.
    const AXAttributeValue::Dictionary* arguments = value.dictionary();
    // Gives an empty value for a missing key, and also when `value` is no dictionary, so that the
    // one test below refuses wrong types, missing arguments and ranges outside the text alike.
    const auto argument = [&](const char* key) -> AXAttributeValue {
        if (arguments == nullptr) {
            return {};
        }
        const auto found = arguments->find(QString::fromLatin1(key));
        return found != arguments->end() ? found->second : AXAttributeValue();
    };
    const std::optional<TextRange> range = argument("AXReplacementRange").range();
    const std::optional<QString> text = argument("AXReplacementText").string();
    const std::optional<CharacterRange> offsets = range ? access.value.toOffsets(*range) : std::nullopt;
    if (!offsets || !text) {
        return Edit::failure(AXError::illegalArgument);
    }
    const bool singleLine = !statesOf(object).has(ATSPI_STATE_MULTI_LINE);
    if (!singleLine) {
        return {AXError::success, replacement(object, *offsets, *text)};
    }
    if (selection && selection->first == selection->second) {
        const qsizetype caret = selection->first;
        const qsizetype end = toolkitLength(object, access.value, access.value.content);
        const std::optional<TextRange> between = access.value.toRange(offsets->end, caret);
        // This way depends on where the toolkit leaves the caret after an insertion. GTK puts it
        // at the end of what was inserted, which is the place wanted. Qt puts it at the end of the
        // text, which is right only if the caret stood there already.
        const bool caretStaysForToolkit = !isQt(object) || caret == end;
        if (between && caret - offsets->end <= throughCaretLimit && caretStaysForToolkit) {
            const QString upToCaret = access.value.content.mid(between->location, between->length);
            // Take "teh cat" with 0 to 3 to become "the" and the caret at 7: `upToCaret` is "
            // cat", so "the cat" is inserted at 7 and then 0 to 7 is deleted. The caret ends at 7,
            // behind the same characters as before, and the edit needs no selection of its own.
            return {AXError::success,
                    replacement(object, CharacterRange{offsets->start, caret}, *text + upToCaret)};
        }
    }
    AtspiTextEdit edit = replacement(object, *offsets, *text);
    if (selection) {
        const qsizetype newLength = toolkitLength(object, access.value, *text);
        // The ends are mapped one by one. When 0 to 3 becomes a text of length 5, a selection of 5
        // to 8 moves to 7 to 10, and one of 1 to 2, which lay inside the old text, shrinks to a
        // caret at 5.
        edit.selection = AtspiTextEdit::Span{
            static_cast<int>(mapThroughReplacement(selection->first, *offsets, newLength)),
            static_cast<int>(mapThroughReplacement(selection->second, *offsets, newLength))};
    }
    return {AXError::success, std::move(edit)};
}

} // namespace

// Names are matched exactly. One that the kind of element does not know gives
// attributeUnsupported, while a known attribute that is not set at the moment gives noValue.
AXResult<AXAttributeValue> read(const LinuxAXElement& element, const QString& attribute) {
    switch (element.kind()) {
    case LinuxAXElement::Kind::systemWide:
        return readSystemWide(element, attribute);
    case LinuxAXElement::Kind::application:
        return readApplication(element, attribute);
    case LinuxAXElement::Kind::object:
        break;
    }
    return readObject(element, attribute);
}

AXError write(const LinuxAXElement& element, const QString& attribute, const AXAttributeValue& value) {
    if (element.kind() != LinuxAXElement::Kind::object) {
        // "AXManualAccessibility" and "AXEnhancedUserInterface" included: toolkits here publish
        // their trees whenever the accessibility bus is switched on.
        return AXError::attributeUnsupported;
    }
    return writeObject(element, attribute, value);
}

// Judges by interfaces and states without trying a write. An attribute that cannot be set is a
// successful false and not an error, and so is any attribute of a system-wide or application
// element.
AXResult<bool> settable(const LinuxAXElement& element, const QString& attribute) {
    if (element.kind() != LinuxAXElement::Kind::object) {
        return {AXError::success, false};
    }
    AtspiAccessible* object = element.atspiObject();
    // The role itself is not used. Reading it shows whether the object still answers, because the
    // reads below report no errors and would turn a vanished object into a plain false.
    const AXResult<RoleInfo> role = roleOf(object);
    if (!role.ok()) {
        return AXResult<bool>::failure(role.error);
    }
    if (attribute == QLatin1String("AXValue") || attribute == QLatin1String("AXSelectedText")) {
        GObjectPtr<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object));
        // The interface alone does not settle it, since an object may offer it while its text is
        // read-only; the editable state must be set too.
        return {AXError::success, editable != nullptr && hasState(object, ATSPI_STATE_EDITABLE)};
    }
    if (attribute == QLatin1String("AXSelectedTextRange")) {
        GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(object));
        return {AXError::success, text != nullptr};
    }
    if (attribute == QLatin1String("AXFocused")) {
        return {AXError::success, hasState(object, ATSPI_STATE_FOCUSABLE)};
    }
    return {AXError::success, false};
}

AXResult<QStringList> names(const LinuxAXElement& element) {
    switch (element.kind()) {
    case LinuxAXElement::Kind::systemWide:
        return {AXError::success, {"AXRole", "AXFocusedApplication", "AXFocusedUIElement"}};
    case LinuxAXElement::Kind::application:
        return {AXError::success,
                {"AXRole", "AXTitle", "AXFocusedUIElement", "AXWindows", "AXChildren", "AXFocusedWindow",
                 "AXMainWindow"}};
    case LinuxAXElement::Kind::object:
        break;
    }
    AtspiAccessible* object = element.atspiObject();
    const AXResult<RoleInfo> role = roleOf(object);
    if (!role.ok()) {
        return AXResult<QStringList>::failure(role.error);
    }
    // These are listed whatever the object offers. The names added below depend on the subrole or
    // on the interface that their values are read through.
    QStringList names{"AXRole",    "AXTitle",  "AXDescription", "AXFocused",
                      "AXEnabled", "AXParent", "AXChildren",    "AXWindow"};
    if (role.value.mapping.subrole) {
        names << "AXSubrole";
    }
    if (GObjectPtr<AtspiComponent>(atspi_accessible_get_component_iface(object))) {
        names << "AXPosition"
              << "AXSize"
              << "AXFrame";
    }
    if (GObjectPtr<AtspiText>(atspi_accessible_get_text_iface(object))) {
        names << "AXValue"
              << "AXNumberOfCharacters"
              << "AXSelectedText"
              << "AXSelectedTextRange"
              << "AXPlaceholderValue";
    }
    return {AXError::success, names};
}

AXResult<AXAttributeValue> readParameterized(const LinuxAXElement& element, const QString& attribute,
                                             const AXAttributeValue& parameter) {
    if (element.kind() != LinuxAXElement::Kind::object) {
        return Value::failure(AXError::parameterizedAttributeUnsupported);
    }
    const bool known =
        attribute == QLatin1String("AXStringForRange") || attribute == QLatin1String("AXBoundsForRange");
    // Tested before the object is touched, so an unknown name costs no call to the application.
    if (!known) {
        return Value::failure(AXError::parameterizedAttributeUnsupported);
    }
    AtspiAccessible* object = element.atspiObject();
    if (isSecure(object)) {
        return Value::failure(AXError::parameterizedAttributeUnsupported);
    }
    AXResult<TextAccess> access = textOf(object);
    if (!access.ok()) {
        // Without a text interface the object simply lacks this attribute, so the code for plain
        // attributes is exchanged for the parameterized one. Other errors, such as a vanished
        // object, pass through as they are.
        return Value::failure(access.error == AXError::attributeUnsupported
                                  ? AXError::parameterizedAttributeUnsupported
                                  : access.error);
    }
    const std::optional<TextRange> range = parameter.range();
    const std::optional<CharacterRange> offsets = range ? access.value.toOffsets(*range) : std::nullopt;
    if (!offsets) {
        return Value::failure(AXError::illegalArgument);
    }
    if (attribute == QLatin1String("AXStringForRange")) {
        // `offsets` only served to check the range here: the string is cut with the UTF-16 `range`
        // itself, because QString counts in the same units.
        return {AXError::success, access.value.content.mid(range->location, range->length)};
    }
    AtspiText* text = access.value.text.get();
    CallError error;
    if (offsets->end > offsets->start) {
        const GMemory<AtspiRect> rect(atspi_text_get_range_extents(text, static_cast<gint>(offsets->start),
                                                                   static_cast<gint>(offsets->end),
                                                                   ATSPI_COORD_TYPE_SCREEN, error.out()));
        if (error.failed() || !rect) {
            return Value::failure(error.failed() ? error.code() : AXError::noValue);
        }
        return {AXError::success, QRectF(rect->x, rect->y, rect->width, rect->height)};
    }
    // An empty range is the caret: a line as tall as the character there, no wider than a point.
    // At the end of the text it stands after the last character.
    const qsizetype count = access.value.utf16 ? access.value.content.size()
                                               : CharacterOffsets::characterCount(access.value.content);
    if (count == 0) {
        return Value::failure(AXError::noValue);
    }
    // In "abc" the empty range at 1 measures character 1 and takes its left edge. At 3 there is no
    // character to measure, so character 2 is measured and its right edge taken. The empty text
    // has returned above, so `count - 1` is not negative.
    const bool atEnd = offsets->start >= count;
    const gint at = static_cast<gint>(atEnd ? count - 1 : offsets->start);
    const GMemory<AtspiRect> rect(
        atspi_text_get_character_extents(text, at, ATSPI_COORD_TYPE_SCREEN, error.out()));
    if (error.failed() || !rect) {
        return Value::failure(error.failed() ? error.code() : AXError::noValue);
    }
    const double x = atEnd ? rect->x + rect->width : rect->x;
    return {AXError::success, QRectF(x, rect->y, 0, rect->height)};
}

// Names the attributes that go through `changeText`; `write` refuses both of them. The replacement
// of a range, which `changeText` accepts as well, is not among them, being a parameterized
// attribute.
bool changesText(const QString& attribute) {
    return attribute == QLatin1String("AXValue") || attribute == QLatin1String("AXSelectedText");
}

// Callers must be ready for `done` in two places: a refused edit calls it before this function
// returns, and an edit that was sent calls it from the callback handed to `send`. The reads that
// `textChange` needs are made before that, while the caller waits, so the offsets come from the
// text as it was just then.
void changeText(const LinuxAXElement& element, const QString& attribute, const AXAttributeValue& value,
                std::function<void(AXError)> done) {
    const AXResult<AtspiTextEdit> edit = textChange(element, attribute, value);
    if (!edit.ok()) {
        done(edit.error);
        return;
    }
    const int timeoutMs = 60'000; // the connection's own bound; the caller waits less
    edit.value.send(element.atspiObject(), timeoutMs, [done = std::move(done)](bool took) {
        done(took ? AXError::success : AXError::failure);
    });
}

AXResult<QStringList> parameterizedNames(const LinuxAXElement& element) {
    if (element.kind() != LinuxAXElement::Kind::object) {
        return {AXError::success, {}};
    }
    AtspiAccessible* object = element.atspiObject();
    QStringList names;
    if (GObjectPtr<AtspiText>(atspi_accessible_get_text_iface(object))) {
        names << "AXStringForRange"
              << "AXBoundsForRange";
        // Nested because replacing a range needs both interfaces: the text one to convert the
        // range, the editable one to change it.
        if (GObjectPtr<AtspiEditableText>(atspi_accessible_get_editable_text_iface(object))) {
            names << "AXReplaceRangeWithText";
        }
    }
    return {AXError::success, names};
}

// A pid the element already knows is given without asking the session. The system-wide element
// belongs to no process and gets illegalArgument, while an object whose process cannot be found is
// taken as gone.
AXResult<qint32> pid(const LinuxAXElement& element) {
    if (element.knownPid()) {
        return {AXError::success, *element.knownPid()};
    }
    if (element.kind() != LinuxAXElement::Kind::object) {
        return AXResult<qint32>::failure(AXError::illegalArgument);
    }
    const std::optional<qint32> pid = element.session()->processOf(element.atspiObject());
    return pid ? AXResult<qint32>{AXError::success, *pid}
               : AXResult<qint32>::failure(AXError::invalidUIElement);
}

} // namespace tazel::AtspiElementAccess

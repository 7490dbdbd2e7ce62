#pragma once

#include "Platform/Linux/CharacterOffsets.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/RealDesktop/RealDesktop.h"
#include "tests/RealDesktop/Session/XTestTyping.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tazel::test {

// One text field of the test windows.
struct Field {
    const char* label;
    bool qt;          // the Qt window, else the GTK one
    const char* name; // the window's name for it
    bool multiLine;

    TestApplication& app(RealDesktop& desktop) const { return qt ? *desktop.qt : *desktop.gtk; }
    QString role() const { return multiLine ? QStringLiteral("AXTextArea") : QStringLiteral("AXTextField"); }

    // Selects a UTF-16 range in the window: Qt counts UTF-16 units, GTK characters.
    bool select(RealDesktop& desktop, const QString& text, TextRange range) const {
        if (qt) {
            return app(desktop).select(QString::fromLatin1(name), range.location, range.end());
        }
        const auto characters = CharacterOffsets::characterRange(text, range);
        return characters &&
               app(desktop).select(QString::fromLatin1(name), characters->start, characters->end);
    }

    // Gives the field the focus and a text, and answers its element once it is the focused one.
    AXElement prepare(RealDesktop& desktop, const QString& text) const {
        TestApplication& window = app(desktop);
        if (!window.set(QString::fromLatin1(name), text) || !window.focus(QString::fromLatin1(name))) {
            return nullptr;
        }
        AXElement focused;
        const AXElement application = desktop.accessibility->applicationElement(window.pid());
        // The focus moves asynchronously: wait until the window is the frontmost one (writes
        // refuse a field whose application is not) and its focused element holds this text.
        pumpUntil([&] {
            // Frontmost is not enough: typed keys go where the X server's input focus is.
            if (desktop.workspace->frontmostProcess() != window.pid() ||
                inputFocusProcess() != window.pid()) {
                return false;
            }
            const auto answer = application->copyAttributeValue(QStringLiteral("AXFocusedUIElement"));
            focused = answer.ok() ? answer.value.element() : nullptr;
            // The field that had the focus before may hold the same text.
            if (!focused || focused->copyAttributeValue(QStringLiteral("AXRole")).value.string() != role()) {
                return false;
            }
            const auto value = focused->copyAttributeValue(QStringLiteral("AXValue"));
            return value.ok() && value.value.string() == text;
        });
        return focused;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Field& field) {
    return out << field.label;
}

// A field's label as a test's name ("GTKtextview", "Qtplaintextedit").
inline std::string testName(const Field& field) {
    std::string name = field.label;
    std::erase_if(name, [](char c) { return c == ' ' || c == '-'; });
    return name;
}

// Names the tests of a suite instantiated over fields.
inline std::string fieldTestName(const ::testing::TestParamInfo<Field>& info) {
    return testName(info.param);
}

inline const std::vector<Field>& allFields() {
    static const std::vector<Field> fields{
        {"GTK entry", false, "entry", false},
        {"GTK text view", false, "view", true},
        {"Qt line edit", true, "line", false},
        {"Qt text edit", true, "edit", true},
    };
    return fields;
}

// The Qt window's QPlainTextEdit, the field of many Qt editors; apart from `allFields`, so that the
// suites over every field keep their length.
inline const Field& qtPlainTextEdit() {
    static const Field field{"Qt plain-text edit", true, "plain", true};
    return field;
}

} // namespace tazel::test

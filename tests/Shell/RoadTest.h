#pragma once

#include "Platform/Simulated/SimulatedDesktop.h"
#include "TazelKit/Hotkey/HotkeyController.h"
#include "tests/Common/AsyncTesting.h"
#include "tests/Common/ComposedProgram.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tazel::test {

inline const QString misspelt = QStringLiteral("I beleive teh meeting is tommorow.");
inline const QString corrected = QStringLiteral("I believe the meeting is tomorrow.");

// The composed program with one editor in front, driven through the right-Ctrl key.
class RoadTest : public ::testing::Test {
public:
    RoadTest() {
        editor = world.desktop.addApp(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"));
        field = editor->addFocusedTextField(misspelt);
        field->setSelection({misspelt.size(), 0});
        world.desktop.activate(editor);
        world.desktop.deliverNotifications();
    }

    void rightCtrl(bool down, EventFlags held = 0) {
        const EventFlags flags = held | (down ? EventFlag::command | EventFlag::rightCommandDevice : 0);
        world.desktop.keyboard().dispatch(InputEvent{InputEvent::Type::flagsChanged,
                                                     HotkeyController::rightCommandKeyCode,
                                                     flags,
                                                     0,
                                                     world.desktop.now(),
                                                     {}});
    }
    void wait(double seconds) {
        pumpMainLoop();
        world.clock.advance(durationFromSeconds(seconds));
        pumpMainLoop();
    }
    void hold(double seconds) {
        rightCtrl(true);
        wait(seconds);
        rightCtrl(false);
        wait(0.1);
    }
    void doubleTap(EventFlags held = 0) {
        for (int tap = 0; tap < 2; ++tap) {
            rightCtrl(true, held);
            wait(0.05);
            rightCtrl(false, held);
            wait(0.1);
        }
        wait(0.5);
    }
    // Lets the program work (its requests may hop threads) until `done`, moving time on.
    bool settle(const std::function<bool()>& done) {
        return pumpUntil([&] {
            world.clock.advance(std::chrono::milliseconds(20));
            return done();
        });
    }

    ComposedProgram world;
    SimulatedAppPtr editor;
    std::shared_ptr<SimulatedTextElement> field;
};

} // namespace tazel::test

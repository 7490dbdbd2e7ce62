#pragma once

#include "App/Shell/StatusItemHost.h"
#include "App/Shell/UpdateFramework.h"
#include "App/Shell/UpdaterController.h"
#include "Platform/ApplicationDirectory.h"
#include "Platform/GlobalShortcuts.h"
#include "Platform/Platform.h"
#include "Platform/UserDefaults.h"
#include "TazelKit/Overlay/OverlayEnvironment.h"
#include "TazelKit/Settings/LoginItemService.h"
#include "TazelKit/Support/Async/Clock.h"
#include "TazelKit/Support/HttpTransport.h"
#include "TazelKit/Support/KeychainBackend.h"

#include <QDBusConnection>
#include <QUrl>

#include <functional>
#include <memory>

namespace tazel {

// Everything the program takes from the desktop it runs on, in one bundle: the simulated desktop
// fills it for tests and demos, the real desktop backend for the real program. The composition
// root builds every other object over it; all of it outlives the root.
struct PlatformServices {
    Platform platform;
    GlobalShortcuts& shortcuts;
    UserDefaults& defaults;
    std::shared_ptr<KeychainBackend> keychain;
    LoginItemService loginItem;
    Clock& clock;
    // The HTTP client of every connection, and the managed service's address.
    std::shared_ptr<HttpTransport> transport;
    QUrl managedServiceURL;
    OverlayEnvironment overlays;
    StatusItemHost& statusItemHost;
    // Where the Services entry is offered.
    QDBusConnection sessionBus;
    // This build's update feed and key, and its update framework (none: updates are off).
    UpdateFramework::Configuration updateConfiguration;
    UpdateFramework::Factory updateFramework;
    UpdaterController::ReadyAlert updateAlert;
    // Ends the program (the application's quit); the root asks `shouldTerminate` first.
    std::function<void()> terminate;
    // The installed applications, for the settings' Apps pane.
    std::shared_ptr<const ApplicationDirectory> applications;
};

} // namespace tazel

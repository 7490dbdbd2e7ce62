#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tazel {

// A software-update framework: it finds new versions of the program in a feed, downloads them
// and installs them. This program builds none (a Debian installation is updated by its package
// manager), so updates stay off unless a build brings a framework together with a feed address
// and a public key. Any real framework must:
//   - fetch the feed and every archive over HTTPS only, and refuse a redirect to anything else;
//   - check every downloaded archive's Ed25519 signature against the public key built into the
//     program before any of it is unpacked, installed or run, and drop an archive that fails;
//   - never run downloaded code before that check;
//   - call its delegate on the main thread.
class UpdateFramework {
public:
    // The feed address and the Ed25519 public key (base64) of this build.
    struct Configuration {
        QString feedURL;
        QString publicKey;

        // The build's own values (CMake cache entries TAZEL_UPDATE_FEED_URL and
        // TAZEL_UPDATE_PUBLIC_KEY, empty by default).
        static Configuration ofBuild();
        bool isComplete() const { return !feedURL.isEmpty() && !publicKey.isEmpty(); }
    };

    // An update the framework has found.
    struct Item {
        QString version;
        bool critical = false;
        bool informationOnly = false;
    };

    enum class CheckKind { userInitiated, background };

    // What the framework tells the program. Called on the main thread.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // A downloaded update waits to be installed when the program quits. `installNow` installs
        // it at once (and ends the program). Returns whether the program takes the installation
        // over; false leaves it to the framework.
        virtual bool willInstallUpdateOnQuit(const Item& item, std::function<void()> installNow) = 0;
        virtual void didAbort(const QString& error) = 0;
        virtual void didFinishUpdateCycle(CheckKind kind, const std::optional<QString>& error) = 0;
    };

    // Makes a started framework for a complete configuration.
    using Factory = std::function<std::unique_ptr<UpdateFramework>(const Configuration&, Delegate&)>;

    virtual ~UpdateFramework() = default;

    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    // The user's check: the framework shows what it finds.
    virtual void checkForUpdates() = 0;
};

} // namespace tazel

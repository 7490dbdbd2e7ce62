#pragma once

#include "TazelKit/Support/Error.h"

#include <QString>

#include <functional>

namespace tazel {

// Whether the program starts when the user logs in: three replaceable operations, so that the
// settings store can run over a service other than the desktop's.
//
// `system()` keeps an XDG autostart entry, "tazel.desktop" in "$XDG_CONFIG_HOME/autostart"
// (default "~/.config/autostart"): enabling writes it, pointing at the running program, disabling
// removes it, and the status reads it back each time (an entry the desktop hides counts as not
// registered). Only an installed program registers itself by default: one run from a build tree
// would leave the desktop starting that build at every login.
struct LoginItemService {
    enum class Status { enabled, requiresApproval, notRegistered, unavailable };

    // A change of the login item that failed.
    class ChangeError : public Error {
    public:
        explicit ChangeError(QString description) : description_(std::move(description)) {}
        QString errorDescription() const override { return description_; }

    private:
        QString description_;
    };

    std::function<Status()> status;
    // Registers (true) or unregisters (false); throws on failure.
    std::function<void(bool)> setEnabled;
    // Whether the default may register the program from where it runs now.
    std::function<bool()> canRegisterDefault;
    // Opens the desktop's page where the user approves login items; absent where no approval is
    // ever needed (XDG autostart).
    std::function<void()> openApprovalSettings;

    // The desktop's service for the running program.
    static LoginItemService system();
    // The XDG autostart service over an explicit autostart folder and program path.
    static LoginItemService xdgAutostart(const QString& autostartDirectory, const QString& executablePath);

    // "$XDG_CONFIG_HOME/autostart" when that variable holds an absolute path, else
    // "<home>/.config/autostart".
    static QString autostartDirectory(const QString& xdgConfigHome, const QString& home);
    // The file name of the program's autostart entry.
    static QString entryFileName();
    // The entry's contents, starting the program at `executablePath`.
    static QByteArray desktopEntry(const QString& executablePath);
    // Whether the program at `executablePath` runs where `cmake --install` or its package put it:
    // its desktop entry lies in the same prefix ("<prefix>/bin/tazel" beside
    // "<prefix>/share/applications/com.hethan.vossel.desktop").
    static bool runsInstalled(const QString& executablePath);
};

} // namespace tazel

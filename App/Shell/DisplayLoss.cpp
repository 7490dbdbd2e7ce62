/*
 * Watches Qt's messages for the loss of the X server and then ends the process. The constructor
 * claims the one global slot and installs the static handler, which finds its object through that
 * slot. Each message is forwarded to the earlier handler first, so Qt's own line is out before the
 * shutdown begins.
 */
#include "App/Shell/DisplayLoss.h"

#include "TazelKit/Support/Async/MainExecutor.h"
#include "TazelKit/Support/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tazel {

namespace {

// Where Qt's messages reach the one that lives: a message handler is a plain function.
std::atomic<DisplayLoss*> current{nullptr};

} // namespace

DisplayLoss::DisplayLoss(std::function<void()> stopThreads) : stopThreads_(std::move(stopThreads)) {
    DisplayLoss* none = nullptr;
    // The exchange succeeds only from null, so a second object stops here before it replaces the
    // handler.
    if (!current.compare_exchange_strong(none, this)) {
        qFatal("DisplayLoss: only one may exist at a time");
    }
    previous_ = qInstallMessageHandler(&DisplayLoss::handle);
}

DisplayLoss::~DisplayLoss() {
    // The handler is put back before the slot is cleared; the other way round, messages in between
    // would be dropped instead of forwarded.
    qInstallMessageHandler(previous_);
    current = nullptr;
}

bool DisplayLoss::saysTheServerIsGone(QtMsgType type, const QString& message) {
    return type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"));
}

void DisplayLoss::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    DisplayLoss* const self = current.load();
    if (self != nullptr && self->previous_ != nullptr) {
        self->previous_(type, context, message);
    }
    // On another thread the message is only forwarded.
    if (self != nullptr && saysTheServerIsGone(type, message) && MainExecutor::isMainThread()) {
        self->end();
    }
}

void DisplayLoss::end() {
    log("The X server is gone: the program's threads stop, then it ends");
    stopThreads_();
    log("Threads stopped after the X server went away; ending with status 1");
    // `_Exit` need not flush the C streams, so buffered output is written out here.
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

void DisplayLoss::log(const char* message) const {
    const QLoggingCategory& area = Log::app();
    if (!area.isWarningEnabled()) {
        return;
    }
    const QMessageLogContext context(__FILE__, __LINE__, Q_FUNC_INFO, area.categoryName());
    const QString text = QString::fromUtf8(message);
    if (previous_ != nullptr) {
        previous_(QtWarningMsg, context, text);
    } else {
        std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(QtWarningMsg, context, text)));
    }
}

} // namespace tazel

#pragma once

#include "Platform/Accessibility.h"

#include <QString>

#include <memory>
#include <vector>

namespace tazel {

class SimulatedDesktop;
class SimulatedElement;

// The simulated desktop's Accessibility service: handles to simulated elements, trust, observers,
// and a log of the calls made (so that a test can tell which probes ran).
class SimulatedAccessibility : public Accessibility {
public:
    struct Call {
        enum class Kind { read, write, settable, names, parameterized, parameterizedNames, pid };
        Kind kind;
        QString attribute;
    };

    explicit SimulatedAccessibility(SimulatedDesktop& desktop);
    ~SimulatedAccessibility() override;

    AXElement applicationElement(qint32 pid) override;
    AXElement systemWideElement() override;
    bool isProcessTrusted(bool prompt = false) override;
    AXResult<std::unique_ptr<AXObserver>> createObserver(qint32 pid, AXObserver::Callback callback) override;

    void setTrusted(bool trusted) { trusted_ = trusted; }
    // How often the system prompt for the permission was shown.
    int promptsShown() const { return promptsShown_; }
    void openPermissionSettings() override { ++permissionSettingsOpened_; }
    // How often the desktop's settings for the permission were opened.
    int permissionSettingsOpened() const { return permissionSettingsOpened_; }
    // Makes observer creation fail (as for an application that does not answer).
    void setObserversAvailable(bool available) { observersAvailable_ = available; }

    const std::vector<Call>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    void record(Call::Kind kind, const QString& attribute) { calls_.push_back({kind, attribute}); }
    // How many calls of the kind (and attribute, when given) were made.
    qsizetype count(Call::Kind kind, const QString& attribute = {}) const;

    // Queues a notification about `element` for every observer registered for it, or for its
    // application element.
    void notify(const std::shared_ptr<SimulatedElement>& element, const QString& notification);

    class Observer;

private:
    SimulatedDesktop& desktop_;
    std::shared_ptr<SimulatedElement> systemWide_;
    bool trusted_ = true;
    int promptsShown_ = 0;
    int permissionSettingsOpened_ = 0;
    bool observersAvailable_ = true;
    std::vector<Call> calls_;
    std::vector<std::weak_ptr<Observer>> observers_;
};

} // namespace tazel

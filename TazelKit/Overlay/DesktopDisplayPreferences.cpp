#include "TazelKit/Overlay/DesktopDisplayPreferences.h"

#include <QProcess>
#include <QStandardPaths>

#include <chrono>

namespace tazel {

namespace {

constexpr std::chrono::milliseconds cacheLifetime{5000};

bool printedTrue(const std::optional<QString>& value) {
    return value && value->trimmed() == u"true";
}
bool printedFalse(const std::optional<QString>& value) {
    return value && value->trimmed() == u"false";
}

} // namespace

std::shared_ptr<DisplayPreferences> DisplayPreferences::system() {
    return std::make_shared<DesktopDisplayPreferences>();
}

DesktopDisplayPreferences::DesktopDisplayPreferences(Reader reader) : reader_(std::move(reader)) {
}

DesktopDisplayPreferences::Reader DesktopDisplayPreferences::gsettingsReader() {
    return [](const QString& schema, const QString& key) -> std::optional<QString> {
        static const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
        if (program.isEmpty()) {
            return std::nullopt;
        }
        QProcess process;
        process.start(program, {QStringLiteral("get"), schema, key});
        if (!process.waitForFinished(300) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            process.kill();
            process.waitForFinished(100);
            return std::nullopt;
        }
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
}

const DesktopDisplayPreferences::Values& DesktopDisplayPreferences::values() const {
    if (!cached_ || !age_.isValid() || age_.elapsed() >= cacheLifetime.count()) {
        refresh();
    }
    return *cached_;
}

void DesktopDisplayPreferences::refresh() const {
    const QString interface = QStringLiteral("org.gnome.desktop.interface");
    const QString a11y = QStringLiteral("org.gnome.desktop.a11y.interface");
    Values values;
    values.reduceMotion = printedFalse(reader_(interface, QStringLiteral("enable-animations")));
    values.increasedContrast = printedTrue(reader_(a11y, QStringLiteral("high-contrast")));
    const auto scheme = reader_(interface, QStringLiteral("color-scheme"));
    values.darkAppearance = scheme && scheme->contains(QStringLiteral("dark"));
    const bool differs = cached_ && !(*cached_ == values);
    cached_ = values;
    age_.start();
    if (differs) {
        notifyChanged();
    }
}

bool DesktopDisplayPreferences::reduceMotion() const {
    return values().reduceMotion;
}
bool DesktopDisplayPreferences::increasedContrast() const {
    return values().increasedContrast;
}
bool DesktopDisplayPreferences::reduceTransparency() const {
    return values().increasedContrast;
}
bool DesktopDisplayPreferences::darkAppearance() const {
    return values().darkAppearance;
}

} // namespace tazel

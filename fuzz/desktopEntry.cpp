// Desktop entry files come from any package or user: every input must parse or be refused without
// a crash, and a parsed entry must answer every question about it.
#include "Platform/DesktopEntry.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray contents(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto entry = tazel::DesktopEntry::parse(contents)) {
        (void)entry->isVisibleApplication();
        (void)entry->localizedValue(QStringLiteral("Name"), QStringLiteral("sr_YU.UTF-8@latin"));
        (void)entry->value(QStringLiteral("Icon"));
    }
    return 0;
}

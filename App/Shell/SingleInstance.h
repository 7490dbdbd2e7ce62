#pragma once

#include <QDBusConnection>
#include <QString>

namespace tazel {

// One running Tazel per session: the program entry owns the bus name "com.hethan.vossel" for its
// whole life, so that a second start finds it taken and leaves (one gesture never fixes a field
// twice). The composition root, which tests build many times, never claims it.
namespace SingleInstance {

inline const QString busName = QStringLiteral("com.hethan.vossel");

enum class Claim { owned, takenByAnother, noBus };

// Claims the name on `bus` without queueing. `problem` says why it was not owned.
Claim claim(QDBusConnection& bus, QString& problem);

} // namespace SingleInstance

} // namespace tazel

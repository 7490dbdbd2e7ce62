#pragma once

#include <QByteArray>
#include <QString>

namespace tazel::AtomicFileWriter {

// Replaces the file at `path` with `bytes` in one step: the bytes go to a new file in the same
// folder (created with owner read and write only), are flushed to disk, and the new file is
// renamed over the old one. Readers see either the old or the new content, never a mix. Missing
// parent folders are created, readable by the owner only. On failure the old file is left as it
// was and `error` (when given) says why.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace tazel::AtomicFileWriter

#pragma once

#include <QString>
#include <QStringList>

namespace tazel::SchemeHandlers {

// Whether an installed application takes the links of a scheme ("mailto"): a visible application
// entry of the XDG "applications" folders (sub-folders included, earlier folders winning for one
// desktop-file ID, as the desktop reads them) whose "MimeType" lists "x-scheme-handler/<scheme>".
// The desktop's opener starts whether or not one exists and then fails where nobody sees it, so
// the program asks first. Entries are read afresh at each call and never run.
bool exist(const QString& scheme, const QStringList& applicationFolders);

} // namespace tazel::SchemeHandlers

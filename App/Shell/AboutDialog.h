#pragma once

#include <QDialog>

namespace tazel {

// "About Tazel": the flower mark, the name, the version and the build, and a Close button.
class AboutDialog final : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    // "Version 0.1.0 (1)": the version and the build number of this build.
    static QString versionLine();
};

} // namespace tazel

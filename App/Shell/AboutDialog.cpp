#include "App/Shell/AboutDialog.h"

#include "BuildInfo.h"
#include "TazelKit/Overlay/TazelCompanion.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace tazel {

namespace {

// Window managers centre a window's title between the window's buttons and cut it short where it
// does not fit. The title bar's font is often bolder and larger than the window's own; allow for
// that and for up to three buttons on each side.
constexpr double titleFontScale = 1.2;
constexpr int titleBarButtonsWidth = 3 * 30;

int titleBarWidth(const QWidget& window) {
    QFont font = window.font();
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * titleFontScale);
    } else {
        font.setPixelSize(static_cast<int>(font.pixelSize() * titleFontScale));
    }
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + 2 * titleBarButtonsWidth;
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Tazel"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* mark = new QLabel(this);
    mark->setPixmap(TazelFlower::render(64, devicePixelRatioF()));
    mark->setAlignment(Qt::AlignCenter);

    auto* name = new QLabel(QStringLiteral("Tazel"), this);
    QFont heading = name->font();
    heading.setPointSizeF(heading.pointSizeF() * 1.5);
    heading.setBold(true);
    name->setFont(heading);
    name->setAlignment(Qt::AlignCenter);

    auto* version = new QLabel(versionLine(), this);
    version->setAlignment(Qt::AlignCenter);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 16);
    layout->setSpacing(8);
    layout->addWidget(mark);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    const QSize fitting = sizeHint();
    setFixedSize(std::max(fitting.width(), titleBarWidth(*this)), fitting.height());
}

QString AboutDialog::versionLine() {
    return QStringLiteral("Version %1 (%2)")
        .arg(QStringLiteral(TAZEL_SHORT_VERSION), QStringLiteral(TAZEL_BUILD_NUMBER));
}

} // namespace tazel

#include "App/Shell/AboutDialog.h"

#include "BuildInfo.h"
#include "TazelKit/Overlay/TazelCompanion.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace tazel {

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
    setFixedSize(sizeHint());
}

QString AboutDialog::versionLine() {
    return QStringLiteral("Version %1 (%2)")
        .arg(QStringLiteral(TAZEL_SHORT_VERSION), QStringLiteral(TAZEL_BUILD_NUMBER));
}

} // namespace tazel

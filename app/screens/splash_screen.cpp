#include "screens/splash_screen.h"

#include "theme/palette.h"
#include "views/progress_ring.h"
#include "views/velt_logo.h"

#include <QLabel>
#include <QVBoxLayout>

namespace veltvpn {

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("splashScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* logo = new VeltLogo(96, this);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    auto* name = new QLabel(QStringLiteral("VeltVPN"), this);
    name->setObjectName(QStringLiteral("productName"));
    QFont font = name->font();
    font.setPointSize(28);
    font.setBold(true);
    name->setFont(font);
    name->setStyleSheet(QStringLiteral("color: %1;").arg(palette::brandBlue.name()));
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    layout->addWidget(new ProgressRing(28, 2.5, palette::brandBlue, this), 0, Qt::AlignHCenter);
    layout->addStretch();
}

}  // namespace veltvpn

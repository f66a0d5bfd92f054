#pragma once

#include <QWidget>

namespace veltvpn {

// The first screen of every start: logo, product name and a progress ring.
class SplashScreen final : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);
};

}  // namespace veltvpn

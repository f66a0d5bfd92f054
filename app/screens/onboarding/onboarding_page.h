#pragma once

#include "views/icons.h"

#include <QWidget>

namespace veltvpn {

class ThemedLabel;

// One introduction page: glyph, title and body.
struct OnbData {
    Icon icon;
    QString title;
    QString body;
};

// A page centred in its box: the logo, the page's glyph in brand blue, its title and body.
class OnboardingPage final : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingPage(QWidget* parent = nullptr);

    void setData(const OnbData& data);
    QString title() const;

private:
    class IconView* _icon;
    ThemedLabel* _title;
    ThemedLabel* _body;
};

}  // namespace veltvpn

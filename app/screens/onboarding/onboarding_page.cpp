/*
 * One introduction page, laid out as a column of logo, glyph, title and body centred between two
 * stretches. setData replaces the glyph and both texts on every call, so a page can be refilled in
 * place.
 */
#include "screens/onboarding/onboarding_page.h"

#include "theme/palette.h"
#include "views/icon_view.h"
#include "views/themed_label.h"
#include "views/velt_logo.h"

#include <QVBoxLayout>

namespace veltvpn {

OnboardingPage::OnboardingPage(QWidget* parent)
    : QWidget(parent),
      _icon(new IconView(Icon::tap, 64, this)),
      _title(new ThemedLabel(QString(), ThemedLabel::Tone::text, 24, QFont::Bold, this)),
      _body(new ThemedLabel(QString(), ThemedLabel::Tone::text, 16, QFont::Normal, this)) {
    setObjectName(QStringLiteral("onboardingPage"));
    _icon->setColour(palette::brandBlue);
    _title->setObjectName(QStringLiteral("pageTitle"));
    _body->setObjectName(QStringLiteral("pageBody"));
    for (ThemedLabel* label : {_title, _body}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
    }
    // Rich text so the body can carry the line-height wrapper that setData puts around it.
    _body->setTextFormat(Qt::RichText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 0, 32, 0);
    layout->setSpacing(0);
    // Equal stretches above and below keep the group vertically centred.
    layout->addStretch();
    layout->addWidget(new VeltLogo(72, this), 0, Qt::AlignHCenter);
    layout->addSpacing(40);
    layout->addWidget(_icon, 0, Qt::AlignHCenter);
    layout->addSpacing(28);
    layout->addWidget(_title);
    layout->addSpacing(16);
    layout->addWidget(_body);
    layout->addStretch();
}

void OnboardingPage::setData(const OnbData& data) {
    _icon->setIcon(data.icon);
    _title->setText(data.title);
    _title->setAccessibleName(data.title);
    // Line height 1.4 needs the rich-text form; the text itself is escaped.
    _body->setText(QStringLiteral("<div style=\"line-height: 140%;\">%1</div>").arg(data.body.toHtmlEscaped()));
    // The accessible name gets the plain body, not the HTML wrapper.
    _body->setAccessibleName(data.body);
}

// Returns the title label's text, which setData sets to data.title unchanged.
QString OnboardingPage::title() const { return _title->text(); }

}  // namespace veltvpn

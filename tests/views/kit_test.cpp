/*
 * Exercises the shared view kit. It checks accessible names that follow visible text and language,
 * colours that follow the root theme, a switch that only asks for changes, page dots that animate
 * the current dot, and one primary button style on screens and in dialogs. Host wraps a themed
 * root with a vertical layout. Views are added first, then show() applies the language and shows
 * the root off screen, so the views are in place when the language arrives.
 */
#include "theme/palette.h"
#include "theme/primary_button.h"
#include "themed_host.h"
#include "views/action_button.h"
#include "views/card.h"
#include "views/icon_button.h"
#include "views/list_row.h"
#include "views/modal_dialog.h"
#include "views/page_dots.h"
#include "views/themed_label.h"
#include "views/title_bar.h"
#include "views/toggle_switch.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace veltvpn;

namespace {

struct Host {
    explicit Host(bool dark = true, QString language = "en")
        : root(test::makeThemedHost(dark, language)), language(std::move(language)) {
        layout = new QVBoxLayout(root.get());
        root->resize(360, 400);
        root->setAttribute(Qt::WA_DontShowOnScreen);
    }
    // Returns the view with its own type, so tests keep calling its members; the layout reparents
    // it to the root.
    template <typename View>
    View* add(View* view) {
        layout->addWidget(view);
        return view;
    }
    void show() {
        test::setHostLanguage(root.get(), language);
        root->show();
    }
    std::unique_ptr<QWidget> root;
    QString language;
    QVBoxLayout* layout;
};

// Sets an animation to its end so its end state can be read at once. An ASSERT inside this void
// helper returns only from the helper, not from the test.
void finish(QVariantAnimation* animation) {
    ASSERT_NE(animation, nullptr);
    if (animation->state() != QAbstractAnimation::Stopped) animation->setCurrentTime(animation->duration());
}

}  // namespace

TEST(ViewKit, AccessibleNamesFollowTheVisibleTextsAndTheLanguage) {
    Host host;
    auto* bar = host.add(new TitleBar("VeltVPN"));
    bar->setBackVisible(true);
    IconButton* settings = bar->addAction(Icon::gear, "Settings");
    auto* button = host.add(new ActionButton(ActionButton::Kind::primary, "Sign in"));
    auto* row = host.add(new ListRow("Lock server", "Reconnect to the same one"));
    ToggleSwitch* toggle = row->addSwitch();
    host.show();

    // Back is text the kit owns, so it is checked here and again after each language switch.
    EXPECT_EQ(bar->backButton()->accessibleName(), "Back");
    EXPECT_EQ(bar->backButton()->toolTip(), "Back");
    EXPECT_EQ(bar->titleLabel()->accessibleName(), "VeltVPN");
    EXPECT_EQ(settings->accessibleName(), "Settings");
    EXPECT_EQ(button->accessibleName(), "Sign in");
    EXPECT_EQ(row->accessibleName(), "Lock server");
    EXPECT_EQ(row->accessibleDescription(), "Reconnect to the same one");
    // The switch takes its accessible name from the row's title.
    EXPECT_EQ(toggle->accessibleName(), "Lock server");

    // Texts handed in follow their setters; texts the kit owns follow the language.
    button->setLabel("Войти");
    row->setTitle("Замок сервера");
    settings->setTooltipText("Настройки");
    test::setHostLanguage(host.root.get(), "ru");
    EXPECT_EQ(bar->backButton()->accessibleName(), "Назад");
    EXPECT_EQ(button->accessibleName(), "Войти");
    // The row's new title reaches its switch as well.
    EXPECT_EQ(toggle->accessibleName(), "Замок сервера");
    EXPECT_EQ(settings->accessibleName(), "Настройки");
    test::setHostLanguage(host.root.get(), "zh");
    EXPECT_EQ(bar->backButton()->accessibleName(), "返回");

    // A ring alone keeps the name the label gave.
    button->setLabel({});
    // With the label empty and the busy ring on, the name from the last label stays.
    button->setBusy(true, 22, 2.5);
    EXPECT_EQ(button->accessibleName(), "Войти");
}

TEST(ViewKit, ColoursFollowTheRootThemeAndItsSwitches) {
    Host host(true);
    auto* card = host.add(new Card());
    auto* bar = host.add(new TitleBar("VeltVPN"));
    auto* primary = host.add(new ActionButton(ActionButton::Kind::primary, "Sign in"));
    host.show();
    EXPECT_EQ(card->fillColour(), palette::darkCard);
    EXPECT_EQ(bar->titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(primary->fillColour(), palette::brandBlue);
    EXPECT_EQ(primary->inkColour(), QColor(Qt::white));

    // Switching the root to the light theme must recolour views that are already shown.
    test::setHostTheme(host.root.get(), false);
    EXPECT_EQ(card->fillColour(), QColor(Qt::white));
    EXPECT_EQ(bar->titleLabel()->palette().color(QPalette::WindowText), palette::darkBackground);

    QColor tint = palette::brandBlue;
    tint.setAlphaF(0.10);
    // A tint replaces the theme fill outright, alpha included.
    card->setTint(tint);
    EXPECT_EQ(card->fillColour(), tint);
}

TEST(ViewKit, SwitchAsksForTheOtherValueAndMovesOnlyWhenTold) {
    Host host;
    auto* row = host.add(new ListRow("Auto-connect on launch"));
    ToggleSwitch* toggle = row->addSwitch();
    host.show();
    QSignalSpy requests(toggle, &ToggleSwitch::changeRequested);

    // One click on the switch and one on the row, 40 px in at mid height.
    QTest::mouseClick(toggle, Qt::LeftButton);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    ASSERT_EQ(requests.size(), 2);
    // Both clicks ask for true, the opposite of the unchecked state, and neither one moves the
    // switch.
    EXPECT_TRUE(requests[0][0].toBool());
    EXPECT_TRUE(requests[1][0].toBool());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(toggle->position(), 0);

    // Only setChecked moves the switch, through its slide animation.
    toggle->setChecked(true);
    finish(toggle->findChild<QVariantAnimation*>("slideAnimation"));
    EXPECT_EQ(toggle->position(), 1);
    QTest::mouseClick(toggle, Qt::LeftButton);
    // Once checked, a click asks for false.
    EXPECT_FALSE(requests.last()[0].toBool());
}

TEST(ViewKit, PageDotsStretchTheCurrentDotInBrandBlue) {
    Host host;
    auto* dots = host.add(new PageDots(3));
    host.show();
    dots->setCurrent(1);
    auto* animation = dots->findChild<QVariantAnimation*>("dotsAnimation");
    // Halfway, at 125 of 250 ms, the first dot is between its narrow 8 px and its wide 22 px.
    ASSERT_EQ(animation->duration(), 250);
    animation->pause();
    animation->setCurrentTime(125);
    EXPECT_GT(dots->dotWidth(0), 8);
    EXPECT_LT(dots->dotWidth(0), 22);
    finish(animation);
    EXPECT_EQ(dots->dotWidth(0), 8);
    EXPECT_EQ(dots->dotWidth(1), 22);
    EXPECT_EQ(dots->dotWidth(2), 8);
    EXPECT_EQ(dots->dotColour(1), palette::brandBlue);
    // Grey with alpha 102, which is 40 % of 255.
    EXPECT_EQ(dots->dotColour(2), QColor(0x9E, 0x9E, 0x9E, 102));
}

TEST(PrimaryButton, ScreensAndDialogsShareOneFilledStyleInBothThemes) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        auto root = test::makeThemedHost(dark, "en");
        root->setObjectName("veltRoot");  // where dialogs open
        root->resize(440, 600);
        auto* layout = new QVBoxLayout(root.get());
        auto* screenButton = new ActionButton(ActionButton::Kind::primary, "Renew");
        layout->addWidget(screenButton);
        layout->addStretch();
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->show();
        // The dialog opens over the given root. Its last button is passed true, and that is the
        // button checked against the primary fill.
        ModalDialog* dialog = ModalDialog::open(root.get(), "Version 1.5.0 available");
        dialog->addButton("Later", {}, "laterButton");
        dialog->addButton("Download", {}, "downloadButton", true);
        // Lets the dialog lay out and size its buttons before they are grabbed.
        QApplication::processEvents();
        auto* dialogButton = dialog->findChild<QPushButton*>("downloadButton");
        ASSERT_NE(dialogButton, nullptr);

        // The fill, sampled inside the rounded corners, and the height are the same.
        const auto fillOf = [](QWidget* button) {
            const QImage image = button->grab().toImage();
            // Row 3 at the horizontal middle lies inside the rounded corners and clear of the
            // label.
            return image.pixelColor(image.width() / 2, 3).rgb();
        };
        EXPECT_EQ(QColor(fillOf(dialogButton)).name(), primary_button::fill.name());
        EXPECT_EQ(QColor(fillOf(screenButton)).name(), primary_button::fill.name());
        EXPECT_EQ(dialogButton->height(), screenButton->height());
        // The ink: the label's darkest-to-lightest pixels on the blue are white, not a dark tone.
        const QImage label = dialogButton->grab().toImage();
        int white = 0;
        // Lightness over 240 counts as white.
        for (int y = 0; y < label.height(); ++y)
            for (int x = 0; x < label.width(); ++x) white += label.pixelColor(x, y).lightness() > 240;
        EXPECT_GT(white, 20);
        // Closed before the root is destroyed at the end of the loop turn.
        dialog->dismiss();
    }
}

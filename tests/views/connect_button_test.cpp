/*
 * Checks the round connect button stage by stage: its colour, progress ring, label and accessible
 * name in three languages, what it paints, how its colour animation runs, when it keeps timers,
 * where it takes clicks and whether its label ink reads on its disc. Shown builds the common
 * setup: a dark themed host with a margin around the button, shown off screen so pixels can be
 * grabbed around it. Tests that read the end colour call settle() after setStage(), because a
 * stage change normally starts a colour animation rather than jumping.
 */
#include "views/connect_button.h"
#include "render_png.h"
#include "theme/contrast.h"
#include "theme/palette.h"
#include "themed_host.h"
#include "views/glow_effect.h"
#include "views/progress_ring.h"

#include <QAbstractEventDispatcher>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace veltvpn;
using Stage = ConnectButton::Stage;

namespace {

// Pixels of free space on each side of the button. This is wide enough that the glow sample 8 px
// outside the circle, at 62, still lands on the host, while the corner at (2, 2) stays plain
// background.
constexpr int margin = 70;

// The button in a dark root stand-in with room around it for the glow.
struct Shown {
    explicit Shown(const QString& language = "en") : host(test::makeThemedHost(true, language)) {
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(margin, margin, margin, margin);
        button = new ConnectButton();
        layout->addWidget(button);
        // The language is applied again once the button sits in the layout, so the button is in
        // the tree when it arrives.
        test::setHostLanguage(host.get(), language);
        host->resize(ConnectButton::diameter + 2 * margin, ConnectButton::diameter + 2 * margin);
        // Shown without a window on screen, which still lets widgets report visible and paint for
        // grabs.
        host->setAttribute(Qt::WA_DontShowOnScreen);
        host->show();
    }
    // Looked up by object name; findChild gives null if no child animation has that name.
    QVariantAnimation* fade() const { return button->findChild<QVariantAnimation*>("colourAnimation"); }
    void settle() const {
        // Jumping to the end time finishes the animation at once, so the end colour is current
        // without waiting on the event loop.
        if (fade()->state() != QAbstractAnimation::Stopped) fade()->setCurrentTime(fade()->duration());
    }
    std::unique_ptr<QWidget> host;
    ConnectButton* button;
};

// Sum of the three channel differences, with alpha ignored: (10, 20, 30) against black gives 60,
// the tolerance most checks here use.
int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// True if the object or any descendant has a timer registered with the thread's event dispatcher.
// The cast is needed because registeredTimers takes a non-const pointer.
bool timersRunIn(const QObject* object) {
    if (!QAbstractEventDispatcher::instance()->registeredTimers(const_cast<QObject*>(object)).isEmpty()) return true;
    for (const QObject* child : object->children())
        if (timersRunIn(child)) return true;
    return false;
}

// One stage with its expected colour, whether the progress ring shows, and its label in English,
// Russian and Chinese.
struct StageCase {
    Stage stage;
    QColor colour;
    bool progress;
    QString en, ru, zh;
};

const StageCase cases[] = {
    {Stage::disconnected, palette::brandBlue, false, "Connect", "Подключить", "连接"},
    {Stage::connecting, palette::warningAmber, true, "Connecting…", "Подключение…", "连接中…"},
    {Stage::connected, palette::accentTeal, false, "Connected", "Подключено", "已连接"},
    {Stage::reconnecting, palette::warningAmber, true, "Reconnecting…", "Переподключение…", "重新连接中…"},
    {Stage::error, palette::dangerRed, false, "Error", "Ошибка", "错误"},
};

}  // namespace

TEST(ConnectButton, EachStageShowsItsColourCentreAndLabelInEveryLanguage) {
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.en.toStdString());
        // A fresh host per stage, so each case starts from the button's initial stage.
        Shown shown;
        shown.button->setStage(c.stage);
        shown.settle();
        EXPECT_EQ(shown.button->currentColour(), c.colour);
        EXPECT_EQ(shown.button->findChild<ProgressRing*>()->isVisible(), c.progress);
        EXPECT_EQ(shown.button->label(), c.en);
        EXPECT_EQ(shown.button->accessibleName(), c.en);

        // What is drawn: the stage colour in the upper left of the circle, its glow just outside the edge.
        const QImage image = test::renderWidget(shown.host.get()).convertToFormat(QImage::Format_RGB32);
        EXPECT_LT(distance(image.pixelColor(margin + 50, margin + 50), c.colour), 60);
        // 8 px left of the button, level with its centre.
        const QColor glow = image.pixelColor(margin - 8, margin + ConnectButton::diameter / 2);
        const QColor far = image.pixelColor(2, 2);
        EXPECT_EQ(far, palette::darkBackground);
        // The glow must lie closer to the stage colour than the plain background does, by more
        // than 40.
        EXPECT_LT(distance(glow, c.colour), distance(far, c.colour) - 40);

        // Only the host's language changes here; the accessible name must follow without a new
        // setStage().
        test::setHostLanguage(shown.host.get(), "ru");
        EXPECT_EQ(shown.button->accessibleName(), c.ru);
        test::setHostLanguage(shown.host.get(), "zh");
        EXPECT_EQ(shown.button->accessibleName(), c.zh);
    }
}

TEST(ConnectButton, ColourSlidesToTheNewStageIn300msWhileCentreAndLabelChangeAtOnce) {
    Shown shown;
    shown.button->setStage(Stage::connected);
    QVariantAnimation* fade = shown.fade();
    ASSERT_EQ(fade->state(), QAbstractAnimation::Running);
    // Paused right after it starts, so the test sets the time itself.
    fade->pause();
    EXPECT_EQ(shown.button->label(), "Connected");
    EXPECT_FALSE(shown.button->findChild<ProgressRing*>()->isVisible());

    // Half of the 300 ms. Each checked channel should sit within 3 of the midpoint between the two
    // stage colours.
    fade->setCurrentTime(150);
    const QColor half = shown.button->currentColour();
    EXPECT_NEAR(half.red(), (palette::brandBlue.red() + palette::accentTeal.red()) / 2, 3);
    EXPECT_NEAR(half.green(), (palette::brandBlue.green() + palette::accentTeal.green()) / 2, 3);
    fade->setCurrentTime(299);
    // One millisecond before the end the colour has not reached the target yet.
    EXPECT_NE(shown.button->currentColour(), palette::accentTeal);
    fade->setCurrentTime(300);
    EXPECT_EQ(shown.button->currentColour(), palette::accentTeal);
    EXPECT_EQ(fade->state(), QAbstractAnimation::Stopped);
    // The glow follows, at 45 %.
    const QColor glow = static_cast<GlowEffect*>(shown.button->graphicsEffect())->colour();
    EXPECT_EQ(glow.rgb(), palette::accentTeal.rgb());
    EXPECT_NEAR(glow.alphaF(), 0.45, 0.01);

    // A new stage mid-slide starts from the colour shown, not from the old stage's.
    shown.button->setStage(Stage::error);
    fade->pause();
    fade->setCurrentTime(150);
    shown.button->setStage(Stage::connecting);
    EXPECT_EQ(fade->startValue().value<QColor>(), shown.button->currentColour());
}

TEST(ConnectButton, NothingTicksOnceSettledOrWhileHidden) {
    Shown shown;
    shown.button->setStage(Stage::connecting);
    shown.settle();
    // Only the connecting stage, with its spinning ring, may keep timers once settled.
    EXPECT_TRUE(timersRunIn(shown.button)) << "the progress ring spins while connecting";
    shown.button->setStage(Stage::connected);
    shown.settle();
    EXPECT_FALSE(timersRunIn(shown.button));
    EXPECT_EQ(shown.fade()->state(), QAbstractAnimation::Stopped);

    // In the tray nobody sees the button: a stage change lands at once.
    shown.host->hide();
    shown.button->setStage(Stage::reconnecting);
    EXPECT_EQ(shown.fade()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(shown.button->currentColour(), palette::warningAmber);
    EXPECT_FALSE(timersRunIn(shown.button));
}

// Each stage gets two clicks, one at the centre and one near a corner of the square outside the
// circle: 5 stages times 2 gives the 10 expected.
TEST(ConnectButton, TheWholeSquareReactsInEveryStage) {
    Shown shown;
    QSignalSpy clicks(shown.button, &ConnectButton::clicked);
    for (const StageCase& c : cases) {
        shown.button->setStage(c.stage);
        QTest::mouseClick(shown.button, Qt::LeftButton, {}, QPoint(110, 110));
        QTest::mouseClick(shown.button, Qt::LeftButton, {}, QPoint(2, 217));
    }
    EXPECT_EQ(clicks.size(), 10);
}

TEST(ConnectButtonContrast, TheLabelReadsAtThreeToOneOnAmberAndTealInBothThemes) {
    // Where the label sits the disc has faded part of the way to its end opacity: the whole range is checked,
    // over the dark and the light window.
    const std::pair<Stage, const char*> stages[] = {
        {Stage::connecting, "connecting"}, {Stage::connected, "connected"}, {Stage::reconnecting, "reconnecting"}};
    const QColor windows[] = {palette::darkBackground, palette::lightBackground};
    for (const auto& [stage, name] : stages) {
        const QColor disc = ConnectButton::colourOf(stage);
        const QColor ink = ConnectButton::inkOf(stage);
        for (const QColor& window : windows) {
            // Steps of 0.05 from the end opacity up to full. The bound of 1.0001 keeps the last
            // step even when the float sum lands just above 1.
            for (qreal opacity = ConnectButton::gradientEndOpacity; opacity <= 1.0001; opacity += 0.05) {
                QColor faded = disc;
                faded.setAlphaF(opacity);
                // The partly transparent disc is first blended over the window, and the ink is
                // measured against that blend.
                const double ratio = contrastRatio(ink, composited(faded, window));
                EXPECT_GE(ratio, 3.0) << name << " over " << window.name().toStdString() << " at " << opacity;
            }
        }
    }
    // The deep discs keep white, which reads on their full colour.
    EXPECT_GE(contrastRatio(ConnectButton::inkOf(Stage::disconnected), ConnectButton::colourOf(Stage::disconnected)), 3.0);
    EXPECT_GE(contrastRatio(ConnectButton::inkOf(Stage::error), ConnectButton::colourOf(Stage::error)), 3.0);
    // The hues stay: the discs keep their colours.
    EXPECT_EQ(ConnectButton::colourOf(Stage::connecting), palette::warningAmber);
    EXPECT_EQ(ConnectButton::colourOf(Stage::connected), palette::accentTeal);
    // White was the fault on amber and teal.
    EXPECT_LT(contrastRatio(Qt::white, palette::warningAmber), 2.0);
    EXPECT_LT(contrastRatio(Qt::white, palette::accentTeal), 2.5);
}

TEST(ConnectButtonContrast, RatiosMatchTheGuidelinesFormula) {
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    // Grey 0x77 on white gives about 4.48. Red at alpha 128 over white keeps red at 255, while
    // green and blue become 255 × 127 / 255 = 127.
    EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_EQ(composited(QColor(255, 0, 0, 128), Qt::white).name(), QColor(255, 127, 127).name());
}

TEST(ConnectButtonContrast, TheDrawnLabelIsInTheInkOfItsStage) {
    Shown shown;
    shown.button->setStage(Stage::connected);
    shown.settle();
    const QImage image = shown.button->grab().toImage();
    // The label's pixels: the darkest ones under the glyph are the dark ink, not white.
    const int top = ConnectButton::diameter / 2 + 20;
    int dark = 0, white = 0;
    for (int y = top; y < ConnectButton::diameter - 40; ++y) {
        for (int x = 40; x < ConnectButton::diameter - 40; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (distance(c, palette::darkBackground) < 60) ++dark;
            if (distance(c, Qt::white) < 60) ++white;
        }
    }
    // More than 30 pixels near the dark background show dark ink, and not one pixel is near white.
    EXPECT_GT(dark, 30);
    EXPECT_EQ(white, 0);
}

// What Qt itself costs: one window of VeltVPN's size and title holding one label, nothing else.
// scripts/startup-bench starts it beside VeltVPN and measures both the same way. With --layout it asks
// for its size before it shows, as a window with a layout does: Qt then sets up its fonts before the
// window is mapped instead of while it paints.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("VeltVPN"));
    label.setAlignment(Qt::AlignCenter);
    label.setWindowTitle(QStringLiteral("VeltVPN"));
    label.resize(440, 820);
    if (QCoreApplication::arguments().contains(QStringLiteral("--layout"))) (void)label.sizeHint();
    label.show();
    return QApplication::exec();
}

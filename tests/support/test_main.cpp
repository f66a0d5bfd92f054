#include <QApplication>

#include <gtest/gtest.h>

// One QApplication for every test: widgets, timers and sockets all need it.
int main(int argc, char** argv) {
#ifdef VELTVPN_TEST_ENVIRONMENT
    // "NAME=value|NAME=value", from veltvpn_add_test(... ENVIRONMENT ...).
    for (const QByteArray& pair : QByteArray(VELTVPN_TEST_ENVIRONMENT).split('|')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq > 0) qputenv(pair.left(eq).constData(), pair.mid(eq + 1));
    }
#endif
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include <QApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace {

// The application's event loop goes on after an object is done: it delivers what was queued (an aborted
// request resumes its coroutine, which then ends) and deletes what was handed to deleteLater. A test that
// ends right after would otherwise leave both for ever, and the leak checker would blame the code.
class FinishQueuedWorkAfterEachTest final : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

}  // namespace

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
    ::testing::UnitTest::GetInstance()->listeners().Append(new FinishQueuedWorkAfterEachTest);
    return RUN_ALL_TESTS();
}

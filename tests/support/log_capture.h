#pragma once

#include <QLoggingCategory>
#include <QMutex>
#include <QStringList>

namespace veltvpn::test {

// Collects every message Qt's logging produces while it lives, with debug output of every category
// switched on. One at a time.
class LogCapture {
public:
    LogCapture() {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        lines().clear();
        _previous = qInstallMessageHandler(&LogCapture::collect);
    }
    ~LogCapture() {
        qInstallMessageHandler(_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // "category: message" per line.
    QStringList captured() const {
        QMutexLocker lock(&mutex());
        return lines();
    }
    QString all() const { return captured().join(QLatin1Char('\n')); }

private:
    static QStringList& lines() {
        static QStringList collected;
        return collected;
    }
    static QMutex& mutex() {
        static QMutex guard;
        return guard;
    }
    static void collect(QtMsgType, const QMessageLogContext& context, const QString& message) {
        QMutexLocker lock(&mutex());
        lines().append(QString::fromUtf8(context.category ? context.category : "default") + QStringLiteral(": ") + message);
    }

    QtMessageHandler _previous = nullptr;
};

}  // namespace veltvpn::test

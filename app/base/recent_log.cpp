/*
 * Installs a Qt message handler that appends every message, stamped with UTC time, type and
 * category, to the newest RecentLog, then passes it to the handler installed before. Instances
 * stack through _outer and the global current; a destructor puts back the handler it replaced and
 * hands current to the instance made before it.
 */
#include "base/recent_log.h"

#include <QDateTime>

namespace veltvpn {

namespace {
RecentLog* current = nullptr;

const char* typeName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "log";
}
}  // namespace

RecentLog::RecentLog(int capacity) : _capacity(capacity), _outer(current) {
    current = this;
    _previous = qInstallMessageHandler(&RecentLog::_handle);
}

RecentLog::~RecentLog() {
    qInstallMessageHandler(_previous);
    if (current == this) current = _outer;
}

QStringList RecentLog::lines() const { return QStringList(_lines.begin(), _lines.end()); }

void RecentLog::append(const QString& line) {
    // Oldest lines go first: with capacity 300 the 301st line pushes out the first.
    _lines.push_back(line);
    while (static_cast<int>(_lines.size()) > _capacity) _lines.pop_front();
}

void RecentLog::_handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    RecentLog* log = current;
    // With no log in place the message is not passed on either.
    if (!log) return;
    const QString category = context.category ? QString::fromUtf8(context.category) : QString();
    log->append(QStringLiteral("%1 %2 %3: %4")
                    .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), QLatin1String(typeName(type)),
                         category, message));
    // Qt hands out its default handler here, never null.
    if (log->_previous) log->_previous(type, context, message);
}

}  // namespace veltvpn

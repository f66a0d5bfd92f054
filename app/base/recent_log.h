#pragma once

#include <QStringList>
#include <QtGlobal>

#include <deque>

namespace veltvpn {

// Keeps the last lines the application logged, for the diagnostics export. While it exists every
// message still reaches the handler that was installed before it; destroying it puts that one back.
class RecentLog {
public:
    explicit RecentLog(int capacity = 300);
    ~RecentLog();
    RecentLog(const RecentLog&) = delete;
    RecentLog& operator=(const RecentLog&) = delete;

    QStringList lines() const;
    void append(const QString& line);

private:
    static void _handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    int _capacity;
    std::deque<QString> _lines;
    QtMessageHandler _previous;
    RecentLog* _outer;
};

}  // namespace veltvpn

#include "base/detached_task.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcDetached, "veltvpn.detached")

namespace veltvpn {

namespace {

QCoro::Task<> awaitAndLog(QCoro::Task<> task, const char* what) {
    try {
        co_await std::move(task);
    } catch (const std::exception& failure) {
        qCWarning(lcDetached).noquote() << what << "failed:" << failure.what();
    } catch (...) {
        qCWarning(lcDetached).noquote() << what << "failed";
    }
}

}  // namespace

void startDetached(QCoro::Task<> task, const char* what) {
    // The wrapper's frame owns the task and frees itself when it ends.
    [[maybe_unused]] auto running = awaitAndLog(std::move(task), what);
}

}  // namespace veltvpn

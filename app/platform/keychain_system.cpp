#include "platform/keychain_system.h"

#include <QCoro/QCoroSignal>
#include <QLoggingCategory>

#include <qt6keychain/keychain.h>

#include <memory>

Q_LOGGING_CATEGORY(lcKeychain, "veltvpn.keychain")

namespace veltvpn {

namespace {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

struct JobOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;  // of a read
};

// Runs one job to its end. Arguments by value: the caller's may be gone once this resumes.
QCoro::Task<JobOutcome> runJob(std::unique_ptr<QKeychain::Job, DeleteLater> job, std::chrono::milliseconds timeout,
                               QString action) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false);  // never a plain-text file instead of the keychain
    // Connected before the start, so a job that finishes at once is not missed.
    auto finished = qCoro(job.get(), &QKeychain::Job::finished, timeout);
    job->start();
    const auto signalled = co_await std::move(finished);
    if (!signalled) {
        // Still running: let it free itself when it ends.
        job.release()->setAutoDelete(true);
        qCWarning(lcKeychain) << "keychain" << action << "timed out";
        throw KeychainError(QStringLiteral("The keychain did not answer"));
    }
    JobOutcome outcome{job->error(), job->errorString(), {}};
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job.get())) outcome.text = read->textData();
    co_return outcome;
}

[[noreturn]] void fail(const QString& what, const JobOutcome& outcome) {
    qCWarning(lcKeychain) << what << outcome.error << outcome.errorString;
    throw KeychainError(what + QStringLiteral(": ") + outcome.errorString);
}

}  // namespace

SystemKeychain::SystemKeychain(QString service, std::chrono::milliseconds timeout)
    : _service(std::move(service)), _timeout(timeout) {}

QCoro::Task<std::optional<QString>> SystemKeychain::read(QString key) {
    std::unique_ptr<QKeychain::Job, DeleteLater> job(new QKeychain::ReadPasswordJob(_service));
    job->setKey(key);
    const auto outcome = co_await runJob(std::move(job), _timeout, QStringLiteral("read"));
    // A keychain that was never unlocked also answers "not found" here; only a write can tell.
    if (outcome.error == QKeychain::EntryNotFound) co_return std::nullopt;
    if (outcome.error != QKeychain::NoError) fail(QStringLiteral("Could not read from the keychain"), outcome);
    co_return outcome.text;
}

QCoro::Task<> SystemKeychain::write(QString key, QString value) {
    auto* writeJob = new QKeychain::WritePasswordJob(_service);
    std::unique_ptr<QKeychain::Job, DeleteLater> job(writeJob);
    writeJob->setKey(key);
    writeJob->setTextData(value);
    const auto outcome = co_await runJob(std::move(job), _timeout, QStringLiteral("write"));
    if (outcome.error != QKeychain::NoError) fail(QStringLiteral("Could not save to the keychain"), outcome);
}

QCoro::Task<> SystemKeychain::remove(QString key) {
    std::unique_ptr<QKeychain::Job, DeleteLater> job(new QKeychain::DeletePasswordJob(_service));
    job->setKey(key);
    const auto outcome = co_await runJob(std::move(job), _timeout, QStringLiteral("delete"));
    if (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound) co_return;
    fail(QStringLiteral("Could not delete from the keychain"), outcome);
}

}  // namespace veltvpn

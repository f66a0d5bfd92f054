// Fetches one URL with Qt's network stack and its default TLS settings, as the client's own requests go:
//   realcore_https_probe URL
// Prints the HTTP status, or the TLS and network errors; exits 0 only for a 2xx answer.
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QTextStream>
#include <QTimer>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: realcore_https_probe URL" << Qt::endl;
        return 2;
    }
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(QString::fromLocal8Bit(argv[1]))));
    QTextStream out(stdout);
    QObject::connect(reply, &QNetworkReply::sslErrors, [&out](const QList<QSslError>& errors) {
        for (const QSslError& error : errors) out << "tls error: " << error.errorString() << Qt::endl;
    });
    QTimer::singleShot(10000, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError) out << "error: " << reply->errorString() << Qt::endl;
        out << "status " << status << Qt::endl;
        app.exit(reply->error() == QNetworkReply::NoError && status >= 200 && status < 300 ? 0 : 1);
    });
    return app.exec();
}

// Renders every registered view in each of its states, each language and theme, at device pixel ratios
// 1 and 2, to PNG files under <test-output>/gallery for review by eye.
//
//   gallery [--only NAME[,NAME…]] [--lang en|ru|zh] [--theme dark|light] [--dpr 1|2]
//
// Without --dpr it runs itself once per ratio: the ratio is fixed when the application starts.

#include "gallery.h"
#include "gallery_render.h"

#include <QApplication>
#include <QProcess>
#include <QStringList>

#include <cstdio>

using namespace veltvpn;

namespace {

struct Options {
    QStringList only;
    QStringList languages{"en", "ru", "zh"};
    QStringList themes{"dark", "light"};
    QString dpr;
    QStringList passOn;  // everything but --dpr, for the runs per ratio
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (name == "--dpr") {
            options.dpr = value;
            continue;
        }
        if (name == "--only")
            options.only = value.split(',', Qt::SkipEmptyParts);
        else if (name == "--lang")
            options.languages = {value};
        else if (name == "--theme")
            options.themes = {value};
        else
            std::fprintf(stderr, "gallery: unknown option %s\n", argv[i]);
        options.passOn << name << value;
    }
    return options;
}

int runPerRatio(const char* self, const Options& options) {
    int worst = 0;
    for (const char* ratio : {"1", "2"}) {
        const int code =
            QProcess::execute(QString::fromLocal8Bit(self), QStringList(options.passOn) << "--dpr" << ratio);
        worst = std::max(worst, code);
    }
    return worst;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    if (options.dpr.isEmpty()) {
        QCoreApplication app(argc, argv);
        return runPerRatio(argv[0], options);
    }
    qputenv("QT_SCALE_FACTOR", options.dpr.toLatin1());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int files = 0;
    for (const gallery::Entry& entry : gallery::entries()) {
        if (!options.only.isEmpty() && !options.only.contains(entry.name)) continue;
        for (const QString& language : options.languages)
            for (const QString& theme : options.themes) files += gallery::renderEntry(entry, language, theme == "dark");
    }
    std::printf("gallery: %d images at %sx in %s\n", files, qPrintable(options.dpr), qPrintable(gallery::outputDir()));
    return files > 0 ? 0 : 1;
}

#include "gallery.h"

namespace veltvpn::gallery {

namespace {
QList<Entry>& registry() {
    static QList<Entry> all;
    return all;
}
}  // namespace

bool add(Entry entry) {
    registry().append(std::move(entry));
    return true;
}

const QList<Entry>& entries() { return registry(); }

QString text(const QString& language, const QString& en, const QString& ru, const QString& zh) {
    if (language == QLatin1String("ru")) return ru;
    if (language == QLatin1String("zh")) return zh;
    return en;
}

}  // namespace veltvpn::gallery

#include "gallery.h"

#include <QObject>
#include <QWidget>

namespace veltvpn::gallery {

namespace {

QList<Entry>& registry() {
    static QList<Entry> all;
    return all;
}

// Holds a resource as a child of a view, so it goes when the view's children go.
class Keeper final : public QObject {
public:
    Keeper(QObject* view, std::shared_ptr<void> resource) : QObject(view), _resource(std::move(resource)) {}

private:
    std::shared_ptr<void> _resource;
};

}  // namespace

bool add(Entry entry) {
    registry().append(std::move(entry));
    return true;
}

const QList<Entry>& entries() { return registry(); }

void keepWith(QWidget* view, std::shared_ptr<void> resource) { new Keeper(view, std::move(resource)); }

QString text(const QString& language, const QString& en, const QString& ru, const QString& zh) {
    if (language == QLatin1String("ru")) return ru;
    if (language == QLatin1String("zh")) return zh;
    return en;
}

}  // namespace veltvpn::gallery

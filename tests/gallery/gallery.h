#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace veltvpn::gallery {

// One look of a view: a name, how to build the view in it (given the language code, for texts that
// the view is handed rather than finds itself), and what to do once it is shown (start an animation,
// seek it), if anything.
struct State {
    QString name;
    std::function<QWidget*(const QString& language)> build;
    std::function<void(QWidget* view)> afterShow = {};
};

// A registered view. It is rendered inside a stand-in of the application root (theme palette and style,
// language) of the given logical size: centred with a margin, or filling it (whole screens).
struct Entry {
    QString name;
    QSize size;
    QList<State> states;
    bool fill = false;
};

// Registers an entry; meant for a namespace-scope `const bool registered = gallery::add({...});` in a
// file of its own in this folder. A screen, for example:
//
//   const bool home = gallery::add({"home_screen", {440, 820},
//                                   {{"disconnected", [](const QString&) { return homeIn(VpnStage::disconnected); }},
//                                    {"connected", [](const QString&) { return homeIn(VpnStage::connected); }}},
//                                   /*fill=*/true});
bool add(Entry entry);
const QList<Entry>& entries();

// Keeps what a view depends on (a state graph with its fakes) until the view is gone.
void keepWith(QWidget* view, std::shared_ptr<void> resource);

// The text of the given language among the three, for sample texts handed to views.
QString text(const QString& language, const QString& en, const QString& ru, const QString& zh);

}  // namespace veltvpn::gallery

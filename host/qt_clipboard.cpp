/*
 * Reads the system clipboard's text, giving nullopt rather than an empty string when there is no
 * text.
 */
#include "qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace veltvpn::host {

std::optional<QString> QtClipboard::text() const {
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

}  // namespace veltvpn::host

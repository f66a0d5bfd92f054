/*
 * Builds the sign-in bot's link from the build's URL, optionally asking for a code, and opens
 * links only through an available opener.
 */
#include "screens/login/bot_link.h"

#include "build_constants.h"
#include "platform/url_opener.h"

#include <QUrlQuery>

namespace veltvpn {

QUrl botLink(bool forSignIn) {
    QUrl link(QString::fromUtf8(build::botUrl));
    if (forSignIn) link.setQuery(QUrlQuery{{QStringLiteral("start"), QStringLiteral("app")}});
    return link;
}

void openIfPossible(UrlOpener* opener, const QUrl& link) {
    if (opener && opener->canOpen(link)) opener->open(link);
}

}  // namespace veltvpn

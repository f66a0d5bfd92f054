#pragma once

#include <QUrl>

namespace veltvpn {

class UrlOpener;

// The chat service's web link to the sign-in bot; `forSignIn` adds start=app, which asks the bot for a code.
QUrl botLink(bool forSignIn);

// Opens the link when the system can; otherwise nothing happens. A null opener opens nothing.
void openIfPossible(UrlOpener* opener, const QUrl& link);

}  // namespace veltvpn

#pragma once

#include "gallery.h"

namespace veltvpn::gallery {

// Renders every state of the entry in one language and theme at the running ratio, plus a contact sheet
// of all of them; returns how many files were written.
int renderEntry(const Entry& entry, const QString& language, bool dark);

QString outputDir();

}  // namespace veltvpn::gallery

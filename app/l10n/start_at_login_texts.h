#pragma once

#include <QString>

namespace veltvpn {

class AppLocalizations;

// The texts of the "Start at login" row, in their own small table beside the main ones.
struct StartAtLoginTexts {
    QString title;
    QString subtitle;
    QString failed;  // the entry could not be written or removed
};

// The texts in the table's language (English, Russian, Chinese).
const StartAtLoginTexts& startAtLoginTexts(const AppLocalizations& table);

}  // namespace veltvpn

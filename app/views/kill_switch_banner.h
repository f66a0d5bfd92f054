#pragma once

#include "base/registration.h"

#include <QWidget>

namespace veltvpn {

class LeftoverBlock;
class ListRow;

// "Blocked by the kill switch" with a button that lifts the block; shown only while a block of an
// earlier run keeps the computer offline.
class KillSwitchBanner final : public QWidget {
    Q_OBJECT
public:
    // The block outlives the banner (the graph keeps it).
    explicit KillSwitchBanner(LeftoverBlock& block, QWidget* parent = nullptr);

    ListRow* row() const { return _row; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void _show();

    LeftoverBlock& _block;
    ListRow* _row;
    Registration _subscription;
};

}  // namespace veltvpn

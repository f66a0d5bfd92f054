#pragma once

#include "base/timers.h"

#include <QColor>
#include <QQueue>
#include <QWidget>

class QLabel;

namespace veltvpn {

// Short notices at the bottom of the window. Queued: each is shown after the previous one has gone.
class TransientMessages final : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis defaultDuration{4000};

    TransientMessages(Timers& timers, QWidget* overlayParent);

    void show(const QString& text, Millis duration = defaultDuration, const QColor& background = {});

    QString currentText() const;
    int queued() const { return static_cast<int>(_queue.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Message {
        QString text;
        Millis duration;
        QColor background;
    };
    void showNext();
    void place();

    Timers& _timers;
    QLabel* _label;
    QQueue<Message> _queue;
    Registration _timer;
    bool _showing = false;
};

}  // namespace veltvpn

#pragma once

#include <QLineEdit>

namespace veltvpn {

// The sign-in code's field: centred, and its hint stays until the first character. Qt hides the
// placeholder of a centred field while it has the focus, and this field takes the focus as the screen
// opens, so a new user would meet an empty box.
class CodeField final : public QLineEdit {
    Q_OBJECT
public:
    explicit CodeField(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace veltvpn

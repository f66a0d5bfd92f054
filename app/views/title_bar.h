#pragma once

#include "views/icons.h"

#include <QList>
#include <QWidget>

namespace veltvpn {

class IconButton;
class ThemedLabel;

// The bar at the top of a screen: an optional back button at the start, the title centred on the bar
// (whatever sits on either side) and action buttons at the end. Transparent, in the theme's title-bar colour.
class TitleBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 56;

    explicit TitleBar(const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return _title; }
    void setBackVisible(bool visible);
    // Adds a round glyph button at the end, after the earlier ones; its tooltip is its accessible name.
    IconButton* addAction(Icon icon, const QString& tooltip);

    IconButton* backButton() const { return _back; }
    ThemedLabel* titleLabel() const { return _label; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void backClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _arrange();
    void _retranslate();

    QString _title;
    IconButton* _back;
    ThemedLabel* _label;
    QList<IconButton*> _actions;
};

}  // namespace veltvpn

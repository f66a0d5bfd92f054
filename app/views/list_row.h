#pragma once

#include "views/icons.h"

#include <QAbstractButton>

#include <optional>

class QHBoxLayout;

namespace veltvpn {

class ThemedLabel;
class ToggleSwitch;

// A settings-style row: something at the start (a glyph, a large text such as a flag, or any view),
// a title with an optional subtitle, and something at the end (a chevron, a switch, a button).
// The whole row is one button unless made passive.
class ListRow final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ListRow(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setTitleColour(std::optional<QColor> colour);

    void setLeadingIcon(Icon icon, std::optional<QColor> colour = std::nullopt);
    void setLeadingText(const QString& text, int pixelSize = 24);
    // Any view at the start; the row takes it over. Null removes the start.
    void setLeading(QWidget* view);

    void showChevron();
    // Any view at the end; the row takes it over. Null removes the end.
    void setTrailing(QWidget* view);
    // A switch at the end; a click on the row asks the switch for the other value, as a click on it does.
    ToggleSwitch* addSwitch();

    // A passive row shows content only (a status card): no press, no focus, no hover.
    void setInteractive(bool interactive);

    QString title() const;
    QString subtitle() const;
    QWidget* leading() const { return _leading; }
    QWidget* trailing() const { return _trailing; }
    ThemedLabel* titleLabel() const { return _title; }
    ThemedLabel* subtitleLabel() const { return _subtitle; }

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void _syncAccessibility();

    QHBoxLayout* _row;
    QWidget* _leading = nullptr;
    QWidget* _trailing = nullptr;
    ThemedLabel* _title;
    ThemedLabel* _subtitle;
    bool _interactive = true;
    bool _hovered = false;
};

}  // namespace veltvpn

#pragma once

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace veltvpn {

// A flat rounded container in the theme's card colour and radius. Content goes into body().
class Card final : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);

    // Inner room around content that is not a full-width row (headings, paragraphs, buttons).
    static constexpr int contentPadding = 16;

    QVBoxLayout* body() const { return _body; }
    // Keeps the content `contentPadding` away from every edge; rows that bring their own insets do without.
    void padContent();
    // A colour in place of the card colour, such as brand blue at 10 %; a translucent tint lets the
    // window background through.
    void setTint(std::optional<QColor> tint);
    QColor fillColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* _body;
    std::optional<QColor> _tint;
};

}  // namespace veltvpn

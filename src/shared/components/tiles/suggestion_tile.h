#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

class AnimationController;

// A suggestion of the assistant's welcome screen: its text and glyph.
struct AssistantSuggestion {
    QString text;
    char32_t icon = 0;
};

// A tappable line with the suggestion's glyph, its text and a trailing arrow in an outlined box; under the pointer
// it takes the accent (fill and outline animate). A tap anywhere hands over the suggestion's text. The box is
// followed by an 8-pixel gap, part of the tile.
class SuggestionTile : public QWidget {
    Q_OBJECT
public:
    SuggestionTile(AssistantSuggestion suggestion, std::function<void(const QString&)> onSelected,
                   QWidget* parent = nullptr);

    bool hovered() const { return m_hovered; }
    // The box's fill and outline as drawn now.
    QColor currentFill() const;
    QColor currentOutline() const;
    QRectF boxRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);
    double textWidth(double width) const;

    AssistantSuggestion m_suggestion;
    std::function<void(const QString&)> m_onSelected;
    AnimationController* m_look;
    bool m_hovered = false;
    bool m_pressed = false;
};

} // namespace korvella

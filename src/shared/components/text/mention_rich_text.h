#pragma once

#include "data/text/mention_markup.h"
#include "shared/components/text/mention_chip.h"
#include "shared/components/text/painted_rich_text.h"
#include "shared/components/tiles/entity_hover_card.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

namespace korvella {

// Read-only text whose stored link markup shows as inline chips (MentionChip): "@" and the name in the colour of
// the linked kind on a 12 % tint (20 % under the pointer). Resting on a chip for a moment opens the entity's hover
// card; leaving it closes the card. With a tap handler a chip is clickable; taps elsewhere, and on chips without a
// handler, go to the view underneath.
class MentionRichText : public PaintedRichText {
    Q_OBJECT
public:
    using TapHandler = std::function<void(const MentionToken&)>;
    static constexpr int kHoverDelayMs = 300;

    explicit MentionRichText(QWidget* parent = nullptr);
    MentionRichText(const QString& text, const TextStyle& style, int maxLines = 0, QWidget* parent = nullptr);
    ~MentionRichText() override;

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    void setOnTap(TapHandler onTap);
    // The links of the text, in order; a chip's index on the layout is its index here.
    const QList<MentionToken>& tokens() const { return m_tokens; }
    int hoveredChip() const { return m_hovered; }
    // The chip's background colour as it is drawn now.
    QColor chipBackground(int chip) const;
    EntityHoverCard* hoverCard() const { return m_card; }
    const MentionChip* chip(int index) const;

protected:
    QList<RichRun> buildRuns() const override;
    double lineHeight() const override;
    void paintChips(QPainter& painter, const RichTextLayout& layout) override;

    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void setHovered(int chip);
    void openCard();
    void closeCard();

    QString m_text; // well formed
    QList<MentionToken> m_tokens;
    TapHandler m_onTap;
    std::vector<MentionChip*> m_chips; // one a token, owned as children
    int m_hovered = -1;
    int m_pressed = -1;
    QTimer m_hoverTimer;
    QPointer<EntityHoverCard> m_card;
};

} // namespace korvella

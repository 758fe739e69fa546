#pragma once

#include "shared/components/chips/inline_chip.h"
#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

class AnimationController;
class FoldBox;
class ResultCardText;

// What an item card hands its frame; the frame takes over the views.
struct EntityResultCardFrameFields {
    ChipColor accent;               // the bar along the left edge and the open button
    QWidget* leading = nullptr;     // a badge before the title
    QWidget* title = nullptr;       // the item card sets its line limits
    QWidget* subtitle = nullptr;    // optional
    QList<QWidget*> metaChips;      // under the title, wrapped
    QWidget* trailing = nullptr;    // at the end of the row
    QWidget* details = nullptr;     // folds open on a tap; a card with details can be expanded
    std::function<void(QWidget* card)> onOpen; // absent when the item cannot be opened; given the card
    QString openLabel;
};

// The frame every item card of the assistant shares: a rounded card with an accent bar, a row (badge, title
// with subtitle and chips, trailing view, end mark) and details that fold open under a divider with an open
// button. A card with details flips open on a tap; one without runs its open action; one with neither ignores
// taps. Hovering raises its fill and border and fades its shadow in.
class EntityResultCardFrame : public PressableControl {
    Q_OBJECT
public:
    static constexpr int kAccentWidth = 3;
    static constexpr int kChevronMs = 150;
    static constexpr int kFoldMs = 200;
    static constexpr int kShadowMs = 150;

    explicit EntityResultCardFrame(EntityResultCardFrameFields fields, QWidget* parent = nullptr);
    ~EntityResultCardFrame() override;

    // The title and subtitle views the frame's cards use: 14 points medium in the primary text colour, and
    // 12 points in the secondary colour at 85 %.
    static ResultCardText* titleText(const QString& text, int maxLines = 1, bool struck = false);
    static ResultCardText* subtitleText(const QString& text, int maxLines = 1);

    bool expandable() const { return m_fields.details != nullptr; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // A tap on the card: flips the details, or opens the item.
    void tap();

    const EntityResultCardFrameFields& fields() const { return m_fields; }
    // The texts of the title and subtitle views when they are the frame's text views.
    QString title() const;
    QString subtitle() const;
    ResultCardText* titleView() const;
    ResultCardText* subtitleView() const;
    // The open button inside the details (null without details or an open action).
    QWidget* openButton() const { return m_openButton; }
    FoldBox* detailsBox() const { return m_fold; }
    // The chevron's turn, 0 (closed) to 1 (half a turn).
    double chevronTurn() const;
    // How much of the hover shadow shows, 0 to 1.
    double shadowAmount() const;
    bool isHovered() const { return hovered(); }
    enum class EndMark { none, chevron, arrow };
    EndMark endMark() const;
    QRect headerRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QRectF pressArea() const override;
    bool takesPresses() const override;
    void activateAt(QPoint globalPos) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRectF cardRect() const;

    EntityResultCardFrameFields m_fields;
    bool m_expanded = false;
    QWidget* m_header = nullptr;
    QWidget* m_endSpace = nullptr;
    FoldBox* m_fold = nullptr;
    QWidget* m_openButton = nullptr;
    AnimationController* m_chevron = nullptr;
    AnimationController* m_shadow = nullptr;
};

} // namespace korvella

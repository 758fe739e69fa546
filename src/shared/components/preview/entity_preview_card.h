#pragma once

#include "shared/components/chips/inline_chip.h"
#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class AnimationController;
class PreviewText;

// What a preview hands the card; the card takes over the views.
struct EntityPreviewCardFields {
    ChipColor accent;           // the left stripe and the open button
    QWidget* leading = nullptr; // a badge before the title
    QString title;
    int titleMaxLines = 1;
    bool titleStruck = false;        // a completed task: struck through in the secondary colour
    std::optional<QString> subtitle; // absent or empty: none
    int subtitleMaxLines = 1;
    QList<QWidget*> chips;                     // under the title
    QWidget* trailing = nullptr;               // at the end of the header row
    QWidget* body = nullptr;                   // shown when expanded; a card with a body can be expanded
    std::function<void(QWidget* card)> onOpen; // absent when the item has no id; given the card as its context
    QString openLabel;
};

// The compact card the assistant shows for an item it read or changed: a rounded card with a stripe in the
// accent colour, a header row (badge, title with subtitle and chips, trailing view) and an end mark. A card with
// a body expands on a tap (its chevron turns half a turn in 150 ms) to show a divider, the body and, with an
// open action, a small open button; a card without a body runs its open action on a tap.
class EntityPreviewCard : public PressableControl {
    Q_OBJECT
public:
    static constexpr int kStripeWidth = 3;
    static constexpr int kChevronMs = 150;

    explicit EntityPreviewCard(EntityPreviewCardFields fields, QWidget* parent = nullptr);
    ~EntityPreviewCard() override;

    bool expandable() const { return m_fields.body != nullptr; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // A tap on the header: toggles the expansion, or opens the item.
    void tap();

    const EntityPreviewCardFields& fields() const { return m_fields; }
    QString title() const { return m_fields.title; }
    QString subtitle() const { return m_fields.subtitle.value_or(QString()); }
    PreviewText* titleView() const { return m_title; }
    PreviewText* subtitleView() const { return m_subtitle; }
    // The open button of the expanded part (null without an open action or body).
    QWidget* openButton() const { return m_openButton; }
    // The chevron's turn, 0 (collapsed) to 1 (half a turn).
    double chevronTurn() const;
    // Which end mark the header shows.
    enum class EndMark { none, chevron, arrow };
    EndMark endMark() const;
    QRect headerRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QRectF pressArea() const override;
    void activateAt(QPoint globalPos) override;

private:
    EntityPreviewCardFields m_fields;
    bool m_expanded = false;
    QWidget* m_header = nullptr;
    PreviewText* m_title = nullptr;
    PreviewText* m_subtitle = nullptr;
    QWidget* m_expansion = nullptr;
    QWidget* m_openButton = nullptr;
    QWidget* m_endSpace = nullptr;
    AnimationController* m_chevron = nullptr;
};

} // namespace korvella

#pragma once

#include "shared/components/theme/text_style.h"

#include <QColor>
#include <QMarginsF>
#include <QString>
#include <QWidget>

#include <optional>

namespace korvella {

struct AppColors;

// A colour fixed by the caller or read from the theme's palette when painting (so it follows a theme change),
// either at an opacity.
struct ChipColor {
    QColor fixed;
    QColor AppColors::*slot = nullptr;
    double opacity = 1;

    ChipColor() = default;
    ChipColor(QColor color, double alpha = 1) // NOLINT(google-explicit-constructor): a colour is a chip colour
        : fixed(std::move(color))
        , opacity(alpha) {}
    static ChipColor palette(QColor AppColors::*slot, double opacity = 1) {
        ChipColor c;
        c.slot = slot;
        c.opacity = opacity;
        return c;
    }
    QColor resolve(const QWidget* context) const;
    friend bool operator==(const ChipColor&, const ChipColor&) = default;
};

// One painted line of a row's small marks: an optional dot, an optional glyph and an optional text, on an
// optional pill. The text is cut with an ellipsis when the chip gets less width than it asks for.
class InlineChip : public QWidget {
    Q_OBJECT
public:
    struct Look {
        std::optional<ChipColor> dotColor;
        double dotSize = 4;
        double dotGap = 3;
        char32_t glyph = 0;
        double iconSize = 11;
        ChipColor iconColor;
        double iconGap = 2; // between glyph and text
        QString text;
        TextStyle style = TextStyle::make(11, 500);
        ChipColor textColor;
        double maxTextWidth = 0; // 0: no limit
        std::optional<ChipColor> fill;
        double radius = 0;
        QMarginsF padding;
        double trailing = 0; // free space after the chip (outside the pill)
        friend bool operator==(const Look&, const Look&) = default;
    };

    explicit InlineChip(QWidget* parent = nullptr);
    explicit InlineChip(Look look, QWidget* parent = nullptr);

    void setLook(Look look);
    const Look& look() const { return m_look; }
    const QString& text() const { return m_look.text; }
    // The text as it is drawn at the chip's current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double textWidth() const;
    double fixedWidth() const;

    Look m_look;
    mutable double m_naturalWidth = -1; // the text's unclipped width; -1 until measured
};

} // namespace korvella

#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace korvella {

// One typographic role: family, size in logical pixels, CSS-style weight, letter spacing in pixels and line
// height as a multiple of the size. `color` stays invalid when the role takes the surrounding text colour.
struct TextStyle {
    QString family = QStringLiteral("Satoshi");
    qreal size = 14;
    int weight = 400;
    qreal letterSpacing = 0;
    qreal height = 0; // 0: the font's own line height
    QColor color;

    // A style in the family "Satoshi" without a colour of its own.
    static TextStyle make(qreal size, int weight, qreal letterSpacing = 0, qreal height = 0) {
        TextStyle s;
        s.size = size;
        s.weight = weight;
        s.letterSpacing = letterSpacing;
        s.height = height;
        return s;
    }

    // The Qt font for this style; fractional sizes are kept exactly.
    QFont font() const;
    // Distance between baselines in logical pixels.
    qreal lineHeight() const;

    TextStyle withSize(qreal s) const {
        auto c = *this;
        c.size = s;
        return c;
    }
    TextStyle withWeight(int w) const {
        auto c = *this;
        c.weight = w;
        return c;
    }
    TextStyle withColor(const QColor& col) const {
        auto c = *this;
        c.color = col;
        return c;
    }
    TextStyle withHeight(qreal h) const {
        auto c = *this;
        c.height = h;
        return c;
    }

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

} // namespace korvella

#pragma once

#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QLabel>
#include <QString>
#include <QWidget>

class QPainter;

namespace korvella {

// Plain text in one style and palette colour, cut with an ellipsis after `maxLines` lines; the colour is read
// when painting, so it follows a theme change.
class GraphPanelText : public QLabel {
    Q_OBJECT
public:
    GraphPanelText(const QString& text, TextStyle style, QColor AppColors::*color, int maxLines,
                   QWidget* parent = nullptr);

    void setAlpha(double alpha) { m_alpha = alpha; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(int width) const;

    TextStyle m_style;
    QColor AppColors::*m_color;
    int m_maxLines;
    double m_alpha = 1.0;
};

// A line 1 high in the border colour.
class GraphPanelDivider : public QWidget {
    Q_OBJECT
public:
    explicit GraphPanelDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The overlay cards' surface: the raised colour, corner radius 16, a border in the border colour.
void paintGraphCard(QPainter& painter, const QRectF& box, const QWidget* themed);

} // namespace korvella

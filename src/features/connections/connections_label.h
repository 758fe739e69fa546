#pragma once

#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QString>
#include <QWidget>

namespace korvella {

// A painted text of the connection views that wraps to its width (at most `maxLines`, 0 for any), its colour
// read from the palette when painting so it follows a theme change.
class ConnectionsLabel : public QWidget {
    Q_OBJECT
public:
    ConnectionsLabel(QString text, TextStyle style, QColor AppColors::*color, int maxLines = 0,
                     QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    TextStyle m_style;
    QColor AppColors::*m_color;
    int m_maxLines;
};

} // namespace korvella

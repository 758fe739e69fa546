#pragma once

#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace korvella {

// A painted text of the calendar's settings and sheets: one line cut with an ellipsis, or wrapped onto at most
// `maxLines` lines (0: as many as it needs). Its colour is a role of the theme, read when painting so it follows
// the window it is shown in, or a fixed colour.
class CalendarPaintedText : public QWidget {
    Q_OBJECT
public:
    CalendarPaintedText(QString text, TextStyle style, QColor AppColors::*role, int maxLines = 1,
                        QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(QString text);
    void setColorRole(QColor AppColors::*role);
    void setFixedColor(QColor color);

    bool hasHeightForWidth() const override { return m_maxLines != 1; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor color() const;
    int lineHeight() const;

    QString m_text;
    TextStyle m_style;
    QColor AppColors::*m_role = nullptr;
    std::optional<QColor> m_fixed;
    int m_maxLines;
};

} // namespace korvella

#pragma once

#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace korvella {

// One line of text in a palette slot (or a fixed colour), read when painting so it follows the theme; cut with
// an ellipsis when narrow.
class TagText : public QWidget {
    Q_OBJECT
public:
    TagText(QString text, TextStyle style, QColor AppColors::*slot, QWidget* parent = nullptr,
            Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setFixedColor(std::optional<QColor> color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    TextStyle m_style;
    QColor AppColors::*m_slot;
    std::optional<QColor> m_fixed;
    Qt::Alignment m_alignment;
};

// A 1-px line in the border colour at half strength.
class TagDivider : public QWidget {
    Q_OBJECT
public:
    explicit TagDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Gives a bare line edit the text and hint colours of the theme in force where it sits.
void applyInputPalette(QLineEdit* input);

} // namespace korvella

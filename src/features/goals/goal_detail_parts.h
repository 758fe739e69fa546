#pragma once

#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/text_style.h"

#include <QColor>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace korvella {

struct AppColors;

// The fixed colours of the goal page.
inline const QColor kGoalDetailAccent{0xE2, 0x72, 0x5B};
inline const QColor kGoalDetailGreen{0x7A, 0x85, 0x60};
inline const QColor kGoalDetailSlate{0x3E, 0x57, 0x66};
inline const QColor kGoalDetailAmber{0xD9, 0x9C, 0x3B};
inline const QColor kGoalDetailDanger{0xB0, 0x43, 0x2A};
inline const QColor kGoalDetailGold{0xB5, 0x8A, 0x4C};

// The muted colour of the goal page (the palette's faintest text).
QColor goalMutedColor(const AppColors& colors);

// A pressable area that paints itself through `paint`: the page's chips, rows and buttons. Its accessible name
// is its label, marked as a button.
class GoalPaintedButton : public PressableControl {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const QRectF&, bool hovered, bool pressed)>;
    GoalPaintedButton(QString accessibleLabel, int height, Painter paint, std::function<void()> onPressed,
                      QWidget* parent = nullptr);
    void setPainter(Painter paint);
    // The press, as a tap gives it (tests).
    void press() { activate(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Painter m_paint;
};

// A chip of the page: optional icon, label and chevron in `color`; tinted (the colour at 10 % behind, a border at
// 30 %) or neutral (transparent, hairline border, label in the secondary text colour).
class GoalChip : public GoalPaintedButton {
    Q_OBJECT
public:
    GoalChip(std::function<void()> onPressed, QWidget* parent = nullptr);
    void setChip(QString label, std::optional<char32_t> icon, std::optional<QColor> tint);
    const QString& label() const { return m_label; }
    // The label's colour: the tint, made readable on the chip over the page (4.5:1 at least).
    QColor textColor(bool hovered = false) const;
    QSize sizeHint() const override;

private:
    QString m_label;
    std::optional<char32_t> m_icon;
    std::optional<QColor> m_tint;
};

// A bar of `value` (0 to 1, full at 1 or more): 6 px high, 4 px corners, the track the muted colour at
// `trackOpacity`, the bar green once full and the accent before.
class GoalSectionBar : public QWidget {
    Q_OBJECT
public:
    GoalSectionBar(double trackOpacity, QWidget* parent = nullptr);
    void setValue(double value);
    double value() const { return m_value; }
    QColor barColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_trackOpacity;
    double m_value = 0;
};

// One painted line of text (label, header), its height from its style.
class GoalTextLine : public QWidget {
    Q_OBJECT
public:
    GoalTextLine(QString text, TextStyle style, std::function<QColor(const AppColors&)> color,
                 QWidget* parent = nullptr, bool wraps = false);
    void setText(QString text);
    const QString& text() const { return m_text; }
    void setStrikeOut(bool on);
    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    TextStyle m_style;
    std::function<QColor(const AppColors&)> m_color;
    bool m_wraps;
    bool m_strike = false;
};

// A box on the surface colour with a hairline border and 12 px corners; its rows go into `column()`.
class GoalSectionBox : public QWidget {
    Q_OBJECT
public:
    explicit GoalSectionBox(QWidget* parent = nullptr);
    QVBoxLayout* column() const { return m_column; }
    // A divider between two rows, 16 px in from both sides.
    void addDivider();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_column;
};

// The page's title and description fields: a filled field on the surface colour, 8 px corners and a border that
// strengthens with the focus, 12 px inside, growing with its text. `onCommit` runs on the triggers the field was
// given: a tap elsewhere (the focus leaves by the mouse) and, for a single paragraph, Enter.
class GoalInlineTextField : public QTextEdit {
    Q_OBJECT
public:
    GoalInlineTextField(TextStyle style, QString hint, int minLines, std::optional<int> maxLength, bool enterCommits,
                        QWidget* parent = nullptr);
    QString text() const { return toPlainText(); }
    void setText(const QString& text);

    std::function<void()> onCommit;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyLook();

    TextStyle m_style;
    int m_minLines;
    std::optional<int> m_maxLength;
    bool m_enterCommits;
    int m_lastHeight = -1;
};

} // namespace korvella

#pragma once

#include "shared/components/search/pressable_control.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

// A section heading of the saved-filter editor: 14-pixel semibold secondary text with 8 pixels below it.
class FilterSectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit FilterSectionLabel(QString text, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// A removable chip of the saved-filter editor: glyph, label and a close mark on an accent tint; only the close
// mark takes taps (and Delete or Backspace while the chip has the focus).
class FilterChoiceChip : public QWidget {
    Q_OBJECT
public:
    FilterChoiceChip(QString label, char32_t glyph, std::function<void()> onRemove, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    char32_t glyph() const { return m_glyph; }
    // The close mark's box, where a tap removes the chip.
    QRectF removeRect() const;
    void remove();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_label;
    char32_t m_glyph;
    std::function<void()> m_onRemove;
    bool m_pressedOnRemove = false;
};

// The outlined add button of the saved-filter editor: an add glyph and a label in the secondary text colour.
class FilterAddButton : public PressableControl {
    Q_OBJECT
public:
    FilterAddButton(QString label, std::function<void()> onTap, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    void setLabel(QString label);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
};

} // namespace korvella

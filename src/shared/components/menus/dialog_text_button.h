#pragma once

#include "shared/components/search/pressable_control.h"

#include <QColor>

#include <functional>
#include <optional>

namespace korvella {

struct AppColors;

// A dialog's text button: its label in one colour (the theme's text colour when none is given), a light fill of
// that colour while hovered, pressed or focused from the keyboard.
class DialogTextButton : public PressableControl {
    Q_OBJECT
public:
    DialogTextButton(QString label, std::optional<QColor> color, std::function<void()> onPressed,
                     QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    // The label in a colour of the theme's palette, read when painting so it follows a theme change.
    void setPaletteColor(QColor AppColors::*slot) { m_slot = slot; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    std::optional<QColor> m_color;
    QColor AppColors::*m_slot = nullptr;
};

} // namespace korvella

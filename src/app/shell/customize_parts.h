#pragma once

#include "shared/components/search/pressable_control.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace korvella {

class RouteNavigator;

// A full-width bordered "Reset to Defaults" button; border, icon and text take the accent colour on hover.
class ResetToDefaultsButton : public PressableControl {
    Q_OBJECT
public:
    explicit ResetToDefaultsButton(std::function<void()> onPressed, QWidget* parent = nullptr);
    void click() { activate(); }
    QSize sizeHint() const override { return {240, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The frame of a customisation page: a header with a back button and the title, then a scrolling column at most
// 720 wide on the page background. Subclasses rebuild `body()` from state.
class CustomizePageFrame : public QWidget {
    Q_OBJECT
public:
    CustomizePageFrame(const QString& title, RouteNavigator* navigator, QWidget* parent = nullptr);

protected:
    QVBoxLayout* body() const { return m_body; }
    // Deletes every widget of the body.
    void clearBody();
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_body;
};

// A small capital label of a list, with an optional text at the right (the bar's counter).
QWidget* makeCustomizeSectionLabel(const QString& text, const QString& trailing = {}, QWidget* parent = nullptr);

// The accent or sunken rounded tile with a destination's icon.
void paintCustomizeIconTile(QPainter& p, const QRectF& box, char32_t glyph, bool active, const QWidget* view);

} // namespace korvella

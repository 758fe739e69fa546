#pragma once

#include "shared/components/overlay/overlay.h"
#include "shared/components/search/pressable_control.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace korvella {

// A pill with a label that the schedule panel highlights for the current choice (accent outline and tint).
class ScheduleOption : public PressableControl {
    Q_OBJECT
public:
    ScheduleOption(QString label, std::function<void()> onPressed, QWidget* parent = nullptr);

    // The accessible name stays what the label first said, so a custom option keeps one name.
    void setLabel(const QString& label);
    const QString& label() const { return m_label; }
    void setHighlighted(bool on);
    bool highlighted() const { return m_highlighted; }
    void click() { activate(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_highlighted = false;
};

// A small painted on/off switch.
class ScheduleSwitch : public PressableControl {
    Q_OBJECT
public:
    ScheduleSwitch(QString accessibleName, std::function<void(bool)> onToggled, QWidget* parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    void click() { activate(); }

    QSize sizeHint() const override { return {30, 18}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on = false;
};

// A radio circle with its label; marked while it is the current choice.
class ScheduleRadio : public PressableControl {
    Q_OBJECT
public:
    ScheduleRadio(QString label, std::function<void()> onPressed, QWidget* parent = nullptr);

    void setMarked(bool on);
    bool marked() const { return m_marked; }
    void click() { activate(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_marked = false;
};

// A drop-down of whole numbers: it shows its value (also one outside the list) and opens the list as an
// in-window popup; a pick reaches `onPicked`. Disabled, it is dimmed and opens nothing.
class ValueDropdown : public PressableControl {
    Q_OBJECT
public:
    ValueDropdown(QList<qint64> choices, QString accessibleName, std::function<void(qint64)> onPicked,
                  QWidget* parent = nullptr);

    void setValue(qint64 value);
    qint64 value() const { return m_value; }
    // Texts of the choices; by default the numbers themselves.
    void setLabeller(std::function<QString(qint64)> labeller);
    const QList<qint64>& choices() const { return m_choices; }
    void setDimmed(bool dimmed);
    bool dimmed() const { return m_dimmed; }
    // Opens the list (as a press does); the list's overlay while it is open.
    void open();
    Overlay* openList() const { return m_list; }
    // Picks a value as a tap in the open list would.
    void pick(qint64 value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text(qint64 value) const;

    QList<qint64> m_choices;
    std::function<void(qint64)> m_onPicked;
    std::function<QString(qint64)> m_labeller;
    qint64 m_value = 0;
    bool m_dimmed = false;
    QPointer<Overlay> m_list;
};

// A glyph button in a box of its own size, painted in the secondary text colour unless given one; its name is
// also its tooltip.
class ScheduleGlyphButton : public PressableControl {
    Q_OBJECT
public:
    ScheduleGlyphButton(char32_t glyph, double iconSize, QSize box, QString name, std::function<void()> onPressed,
                        QWidget* parent = nullptr);
    void setColor(const QColor& color) {
        m_color = color;
        update();
    }
    void setGlyph(char32_t glyph) {
        m_glyph = glyph;
        update();
    }
    void click() { activate(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_glyph;
    double m_iconSize;
    QColor m_color;
};

// A small upper-case heading of a panel section, with an optional clear button at its right.
class ScheduleHeading : public QWidget {
    Q_OBJECT
public:
    ScheduleHeading(QString text, std::function<void()> onClear = {}, QWidget* parent = nullptr);

    void setClearVisible(bool on);
    bool clearVisible() const;
    ScheduleGlyphButton* clearButton() const { return m_clear; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    ScheduleGlyphButton* m_clear = nullptr;
};

// A hairline across the panel.
class ScheduleDivider : public QWidget {
    Q_OBJECT
public:
    explicit ScheduleDivider(QWidget* parent = nullptr, double opacity = 1.0);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_opacity;
};

// A flat text button ("Clear"): its label in one colour, a light tint while hovered or focused.
class ScheduleTextButton : public PressableControl {
    Q_OBJECT
public:
    ScheduleTextButton(QString label, QColor color, double size, std::function<void()> onPressed,
                       QWidget* parent = nullptr);
    void click() { activate(); }
    // A colour that follows the palette: read when painting.
    void setColorSource(std::function<QColor(const QWidget*)> source) { m_source = std::move(source); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QColor m_color;
    double m_size;
    std::function<QColor(const QWidget*)> m_source;
};

// A line of text painted from the theme: primary or secondary text colour, optionally wrapped and dimmed.
class ScheduleLabel : public QWidget {
    Q_OBJECT
public:
    enum class Tone { primary, secondary };
    ScheduleLabel(QString text, Tone tone = Tone::primary, double size = 12, int weight = 500,
                  QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setWrapping(bool on);
    void setDimmed(bool on);
    bool dimmed() const { return m_dimmed; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Tone m_tone;
    double m_size;
    int m_weight;
    bool m_wrap = false;
    bool m_dimmed = false;
};

// Lays its children out left to right and wraps them onto the next line when they do not fit.
class FlowRow : public QWidget {
    Q_OBJECT
public:
    explicit FlowRow(int spacing = 6, QWidget* parent = nullptr);
    void add(QWidget* child);
    // Places the children again after some were shown or hidden.
    void relayout();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int arrange(int width, bool apply);
    QList<QWidget*> m_items;
    int m_spacing;
};

} // namespace korvella

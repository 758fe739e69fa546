#pragma once

#include "features/habits/habit_templates.h"
#include "shared/components/search/pressable_control.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <utility>

class QLineEdit;
class QScrollArea;

namespace korvella {

class AnimationController;

// The small controls of the habit editor. Each draws the values it is given and reports a tap through its
// callback (after the selection feedback); the editor holds the form.

// A small bold heading in capitals, widely spaced, in the secondary colour.
class HabitSectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit HabitSectionLabel(QString text, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

enum class HabitKeyboard { text, decimal };

// A single-line filled field with rounded corners and a 1.5-pixel accent border while focused; Enter submits.
class HabitTextField : public QWidget {
    Q_OBJECT
public:
    HabitTextField(QString hint, HabitKeyboard keyboard, bool autofocus, std::function<void()> onSubmit,
                   QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);
    QString hint() const;
    void setHint(const QString& hint);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followTheme();
    QLineEdit* m_edit;
    std::function<void()> m_onSubmit;
    bool m_autofocus;
    bool m_focused = false;
};

// One option of a segmented choice: the value reported and the label shown.
struct HabitChoiceOption {
    QString value;
    QString label;
};

class HabitChoiceSegment;

// Equal-width segments in a rounded box; the selected one is filled with the accent (white label) and the
// fill moves to a new choice over 160 ms. A tap reports its value, also when it is already selected.
class HabitChoiceSegments : public QWidget {
    Q_OBJECT
public:
    HabitChoiceSegments(QList<HabitChoiceOption> options, QString selected, std::function<void(QString)> onSelect,
                        QWidget* parent = nullptr);
    // New labels for the same values (the Type choice while quitting).
    void setOptions(QList<HabitChoiceOption> options);
    void setSelected(const QString& value);
    const QString& selected() const { return m_selected; }
    QStringList labels() const;
    HabitChoiceSegment* segment(const QString& value) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class HabitChoiceSegment;
    int indexOf(const QString& value) const;
    void tap(const QString& value);
    void placeSegments();
    QRectF segmentRect(double index) const;

    QList<HabitChoiceOption> m_options;
    QList<HabitChoiceSegment*> m_segments;
    QString m_selected;
    std::function<void(QString)> m_onSelect;
    AnimationController* m_slide;
    double m_from = 0;
    double m_to = 0;
};

// One segment of a `HabitChoiceSegments`: its label, a button with a checked state.
class HabitChoiceSegment : public PressableControl {
    Q_OBJECT
public:
    HabitChoiceSegment(HabitChoiceSegments* owner, HabitChoiceOption option);
    const QString& value() const { return m_option.value; }
    const QString& label() const { return m_option.label; }
    void setLabel(const QString& label);
    bool isSelected() const;
    void click() { activate(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HabitChoiceSegments* m_owner;
    HabitChoiceOption m_option;
};

class WeekdayCircle;

// Seven 38-pixel circles, Monday to Sunday, spread over the row; a tap reports the day number (1 = Monday).
class WeekdayPicker : public QWidget {
    Q_OBJECT
public:
    WeekdayPicker(std::set<int> selected, std::function<void(int)> onToggle, QWidget* parent = nullptr);
    void setSelected(const std::set<int>& selected);
    WeekdayCircle* circle(int day) const { return m_circles.value(day - 1); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<WeekdayCircle*> m_circles;
};

// One day of the weekday picker: its letter in a circle, filled in the accent while chosen (140 ms).
class WeekdayCircle : public PressableControl {
    Q_OBJECT
public:
    WeekdayCircle(int day, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
    int day() const { return m_day; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void click() { activate(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_day;
    bool m_selected;
    AnimationController* m_fill;
};

// A 38-pixel round button holding an icon; while disabled the icon dims to the hint colour and presses do nothing.
class RoundIconButton : public PressableControl {
    Q_OBJECT
public:
    RoundIconButton(char32_t icon, QString accessibleName, std::function<void()> action, QWidget* parent = nullptr);
    char32_t icon() const { return m_icon; }
    void click() { activate(); }
    QSize sizeHint() const override { return {38, 38}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool takesPresses() const override { return isEnabled(); }

private:
    char32_t m_icon;
};

// Minus, the value, plus, then the label; minus while the value is above 1, plus while below the maximum.
class HabitStepper : public QWidget {
    Q_OBJECT
public:
    HabitStepper(QString label, int value, int maximum, std::function<void(int)> onChange, QWidget* parent = nullptr);
    void setValue(int value, int maximum, QString label);
    int value() const { return m_value; }
    const QString& label() const { return m_label; }
    RoundIconButton* minusButton() const { return m_minus; }
    RoundIconButton* plusButton() const { return m_plus; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QString m_label;
    int m_value;
    int m_maximum;
    std::function<void(int)> m_onChange;
    RoundIconButton* m_minus;
    RoundIconButton* m_plus;
};

class HabitColorSwatch;
class HabitIconTile;

// The twelve colour swatches and, below, the forty icons, each row scrolling sideways.
class HabitAppearancePicker : public QWidget {
    Q_OBJECT
public:
    HabitAppearancePicker(std::optional<QColor> color, std::optional<char32_t> icon,
                          std::function<void(QColor)> onColor, std::function<void(char32_t)> onIcon,
                          QWidget* parent = nullptr);
    void setChoice(std::optional<QColor> color, std::optional<char32_t> icon);
    const QList<HabitColorSwatch*>& swatches() const { return m_swatches; }
    const QList<HabitIconTile*>& iconTiles() const { return m_icons; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<HabitColorSwatch*> m_swatches;
    QList<HabitIconTile*> m_icons;
    QScrollArea* m_iconRow = nullptr;
    bool m_revealed = false;
};

// A 28-pixel colour circle; the chosen one has a 2.5-pixel ring in the primary text colour and a white check.
class HabitColorSwatch : public PressableControl {
    Q_OBJECT
public:
    HabitColorSwatch(QColor color, std::function<void()> onTap, QWidget* parent = nullptr);
    const QColor& color() const { return m_color; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void click() { activate(); }
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    bool m_selected = false;
};

// A 40-pixel rounded square holding one icon; the chosen one is tinted with the habit's colour.
class HabitIconTile : public PressableControl {
    Q_OBJECT
public:
    HabitIconTile(char32_t icon, std::function<void()> onTap, QWidget* parent = nullptr);
    char32_t icon() const { return m_icon; }
    bool isSelected() const { return m_selected; }
    const QColor& tint() const { return m_tint; }
    void setLook(bool selected, QColor tint);
    void click() { activate(); }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_icon;
    bool m_selected = false;
    QColor m_tint;
};

class HabitTemplatePill;

// The templates as one sideways-scrolling row of outlined pills, 36 pixels high, 8 apart.
class HabitTemplateRow : public QWidget {
    Q_OBJECT
public:
    explicit HabitTemplateRow(std::function<void(const HabitTemplate&)> onTap, QWidget* parent = nullptr);
    const QList<HabitTemplatePill*>& pills() const { return m_pills; }

private:
    QList<HabitTemplatePill*> m_pills;
};

// One template: its icon in its colour, then its name, in an outlined pill.
class HabitTemplatePill : public PressableControl {
    Q_OBJECT
public:
    HabitTemplatePill(HabitTemplate habitTemplate, std::function<void()> onTap, QWidget* parent = nullptr);
    const HabitTemplate& habitTemplate() const { return m_template; }
    void click() { activate(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HabitTemplate m_template;
};

// A rounded box with the insights icon and the summary text, wrapped.
class HabitSummaryBanner : public QWidget {
    Q_OBJECT
public:
    explicit HabitSummaryBanner(QString text, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// The habit's look as it will be (a 52-pixel tinted circle with its icon) beside its name, or "New habit" /
// "Edit habit" in the hint colour while the name is empty; at most two lines.
class HabitEditorHeader : public QWidget {
    Q_OBJECT
public:
    HabitEditorHeader(QString name, QColor color, char32_t icon, bool editing, QWidget* parent = nullptr);
    void setLook(QString name, QColor color, char32_t icon);
    // What the header reads now.
    QString shownText() const;
    bool showsPlaceholder() const { return m_name.isEmpty(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QColor m_color;
    char32_t m_icon;
    bool m_editing;
};

} // namespace korvella

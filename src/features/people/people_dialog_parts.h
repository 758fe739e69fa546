#pragma once

#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/text_style.h"

#include <QBoxLayout>
#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPainter;

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

namespace korvella {

class AnimationController;
class Overlay;
struct AppColors;

// The card the people dialogs draw themselves: the surface colour, a hairline border in the text colour at 10 %,
// rounded corners and the card shadow in a margin around it. Subclasses lay their content out inside cardRect().
class PeopleDialogCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int shadowMargin = 16;

    explicit PeopleDialogCard(qreal radius, QWidget* parent = nullptr);
    // The card without its shadow margin.
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
};

// A hairline across the card in the text colour at `opacity`.
class PeopleDialogDivider : public QWidget {
    Q_OBJECT
public:
    explicit PeopleDialogDivider(double opacity, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_opacity;
};

// One line of painted text in a palette slot (read when painting, so it follows the theme) or a fixed colour.
class PeopleDialogText : public QWidget {
    Q_OBJECT
public:
    PeopleDialogText(QString text, TextStyle style, QColor AppColors::*role, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setColor(QColor color);
    void setAlignment(Qt::Alignment alignment);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    TextStyle m_style;
    QColor AppColors::*m_role;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

// A borderless one-line field of the editors: its text and hint in the theme's colours, at most `maxLength`
// characters, Return running `onSubmit`.
class PeopleEditorField : public QLineEdit {
    Q_OBJECT
public:
    PeopleEditorField(QString hint, TextStyle textStyle, int maxLength, std::function<void()> onSubmit,
                      QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyColors();
    bool m_applying = false;
};

// The small fixed tag of an editor's footer: an icon and the kind ("Person", "Organization") in the secondary
// text colour; it takes no presses.
class PeopleEditorKindTag : public QWidget {
    Q_OBJECT
public:
    PeopleEditorKindTag(char32_t icon, QString label, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_icon;
    QString m_label;
};

// The editors' add button: the accent with a white label while the name holds text that is not blank, the text
// colour at 5 % with a muted label otherwise; a white ring replaces the label while saving. Presses only reach it
// while enabled.
class PeopleEditorAddButton : public PressableControl {
    Q_OBJECT
public:
    PeopleEditorAddButton(QString label, std::function<void()> onPressed, QWidget* parent = nullptr);
    void setNameFilled(bool filled);
    void setSaving(bool saving);
    bool nameFilled() const { return m_filled; }
    bool saving() const { return m_saving; }
    const QString& label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_filled = false;
    bool m_saving = false;
    AnimationController* m_spin;
};

// A picker row's or an alert's action text button: its label in a palette slot or a fixed colour, a light fill
// of that colour while hovered, pressed or focused from the keyboard.
class PeopleDialogButton : public PressableControl {
    Q_OBJECT
public:
    PeopleDialogButton(QString label, QColor AppColors::*role, std::function<void()> onPressed,
                       QWidget* parent = nullptr);
    PeopleDialogButton(QString label, QColor color, std::function<void()> onPressed, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QColor AppColors::*m_role = nullptr;
    QColor m_color;
};

// An editor's footer: its chips and its buttons in one row with free room between them, or, while the window is
// narrower than 600 logical pixels, the chips in a row and the buttons in a second one aligned at the end, 4 below.
class PeopleEditorFooter : public QWidget {
    Q_OBJECT
public:
    // Each item comes with the gap before it (the first one's is ignored).
    using Items = std::initializer_list<std::pair<QWidget*, int>>;
    PeopleEditorFooter(Items chips, Items buttons, QWidget* parent = nullptr);
    bool compact() const { return m_compact; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateCompact();

    QBoxLayout* m_layout;
    QPointer<QWidget> m_window;
    bool m_compact = false;
};

// A pressable row of a picker: named `objectName`, `accessibleName` for screen readers, a pointing hand, keyboard
// focus, as wide as its list and `height` high.
void setUpPeoplePickerRow(PressableControl* row, const QString& objectName, const QString& accessibleName, int height);

// A picker row's title and its optional second line (size 12, the secondary colour), one line each, centred
// together on the row's height between `left` and `right` (mirrored for right-to-left text).
void paintPeopleRowTexts(QPainter& p, const QWidget* row, double left, double right, const QString& title,
                         const TextStyle& titleStyle, const QColor& titleColor, const std::optional<QString>& subtitle);

// Shows `content` as a modal dialog over `context`'s window (the black barrier at 54 %); `decorated` false when
// the content draws its own card. Null when `context` has no window to show it in.
Overlay* showPeopleDialog(QWidget* context, QWidget* content, bool decorated);

} // namespace korvella

#pragma once

#include "data/models/task.h"
#include "shared/components/chips/inline_chip.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/text_style.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

// The fixed colours of the assistant's cards, the same in both themes.
namespace ResultCardColors {
inline const QColor terracotta{0xE2, 0x72, 0x5B}; // running work, accent
inline const QColor rust{0xB0, 0x43, 0x2A};       // failures
inline const QColor sage{0x7A, 0x85, 0x60};       // success
inline const QColor amber{0xD9, 0x9C, 0x3B};
inline const QColor slate{0x3E, 0x57, 0x66};
} // namespace ResultCardColors

// A fixed colour as text or a glyph shows it: itself in the light theme, lifted towards white in the dark one,
// so the darker card colours (slate) stay readable on a dark card.
QColor resultCardInk(const QColor& color, const QWidget* context);

// Up to two initials of a name, upper case; "?" for a name without letters.
QString initialsOf(const QString& name);

// A 34-unit rounded square on a 15 % tint of its colour, holding an 18-unit icon in the colour.
class IconBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 34;
    IconBadge(QColor color, char32_t icon, QWidget* parent = nullptr);
    char32_t icon() const { return m_icon; }
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    QColor m_color;
    char32_t m_icon;
    double m_radius = 9;
    double m_tint = 0.15;
};

// A goal's badge: the completed-goal icon once done.
class GoalBadge : public IconBadge {
    Q_OBJECT
public:
    GoalBadge(QColor color, bool completed, QWidget* parent = nullptr);
};

// A project's badge: the sub-project icon for a project inside another.
class ProjectBadge : public IconBadge {
    Q_OBJECT
public:
    ProjectBadge(QColor color, bool subProject, QWidget* parent = nullptr);
};

// A note's badge in slate: a pin when pinned.
class NoteBadge : public IconBadge {
    Q_OBJECT
public:
    explicit NoteBadge(bool pinned, QWidget* parent = nullptr);
    bool pinned() const { return m_pinned; }

private:
    bool m_pinned;
};

// A person's initials in a green circle.
class InitialsAvatar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 34;
    explicit InitialsAvatar(const QString& name, QWidget* parent = nullptr);
    const QString& initials() const { return m_initials; }
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_initials;
};

// The calendar's agenda has a tappable check of the same name in korvella; this one sits in its own namespace.
namespace resultcard {

// A task's state as a ring in its colour, with a check once completed; it takes no taps.
class TaskCheckCircle : public QWidget {
    Q_OBJECT
public:
    TaskCheckCircle(bool completed, QColor color, QWidget* parent = nullptr);
    bool completed() const { return m_completed; }
    QSize sizeHint() const override { return {20, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_completed;
    QColor m_color;
};

} // namespace resultcard

// A day as its month abbreviation over the day of the month in slate, or a calendar icon without one.
class DateBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 36;
    explicit DateBadge(std::optional<QDate> date, QWidget* parent = nullptr);
    // "DEC", or nothing without a date.
    QString monthText() const;
    QString dayText() const;
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QDate> m_date;
};

// A small icon and label side by side in a colour, or in the tertiary text colour without one.
class MetaChip : public InlineChip {
    Q_OBJECT
public:
    MetaChip(char32_t icon, QString label, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    std::optional<QColor> m_color;
};

// A contact detail: an icon and one line of text cut with an ellipsis.
class ContactLine : public QWidget {
    Q_OBJECT
public:
    ContactLine(char32_t icon, QString text, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_icon;
    QString m_text;
};

// One guest of an event: the icon and colour of the reply, and the name.
class AttendeeRow : public QWidget {
    Q_OBJECT
public:
    enum class Reply { accepted, declined, tentative, awaiting };
    AttendeeRow(QString name, std::optional<QString> status, QWidget* parent = nullptr);
    static Reply replyOf(const std::optional<QString>& status);
    const QString& name() const { return m_name; }
    Reply reply() const { return m_reply; }
    // The reply's colour as drawn here.
    QColor replyColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    Reply m_reply;
};

// A progress bar filled to the fraction with the percentage under it.
class GoalProgressBar : public QWidget {
    Q_OBJECT
public:
    GoalProgressBar(double fraction, QColor color, QWidget* parent = nullptr);
    double fraction() const { return m_fraction; }
    // "67%": the fraction times 100, rounded.
    static QString percentText(double fraction);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction;
    QColor m_color;
};

// A task's priority as a small tinted label ("HIGH", "MED", "LOW").
class PriorityBadge : public QWidget {
    Q_OBJECT
public:
    explicit PriorityBadge(TaskPriority priority, QWidget* parent = nullptr);
    static QString textOf(TaskPriority priority);
    static QColor colorOf(TaskPriority priority);
    QString text() const { return textOf(m_priority); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TaskPriority m_priority;
};

// A compact text button with a forward arrow, in the colour; it runs its action when pressed.
class OpenItemButton : public PressableControl {
    Q_OBJECT
public:
    OpenItemButton(QString label, ChipColor color, std::function<void()> action, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    ChipColor m_color;
};

// Wrapped, painted text with a line limit (the last line cut with "…"), optionally struck through; the title
// and subtitle views of the cards.
class ResultCardText : public QWidget {
    Q_OBJECT
public:
    ResultCardText(QString text, TextStyle style, int maxLines, ChipColor color, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    int maxLines() const { return m_maxLines; }
    void setStruck(bool struck);
    bool struck() const { return m_struck; }
    // The lines as drawn at the current width.
    int shownLineCount() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    TextStyle m_style;
    int m_maxLines;
    ChipColor m_color;
    bool m_struck = false;
};

// Chips left to right, wrapped onto further rows when they do not fit: 8 units apart, 4 between rows, centred
// vertically in their row.
class MetaChipRow : public QWidget {
    Q_OBJECT
public:
    explicit MetaChipRow(QList<QWidget*> chips, QWidget* parent = nullptr);
    const QList<QWidget*>& chips() const { return m_chips; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int arrange(int width, bool apply) const;
    QList<QWidget*> m_chips;
};

} // namespace korvella

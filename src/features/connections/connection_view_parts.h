#pragma once

#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/text_style.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace korvella {

class AnimationController;
class DialogTextButton;

// The connections views' shared look: the small caption of a section title, the muted 11-unit line, the title.
TextStyle connectionsCaptionStyle();
TextStyle connectionsTitleStyle();
TextStyle connectionsSmallStyle();
// Their line heights, measured once (the bundled fonts are registered before any view): rows ask for them on
// every layout.
double connectionsCaptionLine();
double connectionsTitleLine();
double connectionsSmallLine();

// A small rounded badge holding `text` (a count), its left edge at `left` and centred on `centreY`; returns the
// width it took.
double paintConnectionsBadge(QPainter& painter, double left, double centreY, const QString& text,
                             const QWidget* themed);
double connectionsBadgeWidth(const QString& text);

// A chevron pointing down, turned by half a circle times `turn` (0 down, 1 up).
void paintConnectionsChevron(QPainter& painter, const QRectF& box, double turn, const QColor& color);

// A box that shows its one child at full height when expanded and at none when collapsed, easing between the two
// over 180 ms (at once under reduced motion), anchored at the top and clipped.
class ConnectionsExpander : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionsExpander(QWidget* child, bool expanded = false, QWidget* parent = nullptr);

    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    // 0 collapsed … 1 expanded, as drawn now.
    double openFraction() const;
    QWidget* child() const { return m_child; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

signals:
    // The collapse has run to its end (at once under reduced motion).
    void closed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int childHeight(int width) const;
    void placeChild();

    QPointer<QWidget> m_child;
    bool m_expanded;
    AnimationController* m_open;
};

// The tappable header of a collapsible group of the connections panel ("Structure", "Possibly related"): its
// icon, title, count badge and a chevron that turns half a circle (180 ms, at once under reduced motion) while
// expanded. A tap gives the selection click and toggles.
class ConnectionsGroupHeader : public PressableControl {
    Q_OBJECT
public:
    struct Fields {
        char32_t glyph = 0;
        QString title;
        int count = 0;
        QString accessibleLabel;
    };
    ConnectionsGroupHeader(Fields fields, std::function<void(bool)> onToggled, QWidget* parent = nullptr);

    const Fields& fields() const { return m_fields; }
    void setCount(int count, QString accessibleLabel);
    bool isExpanded() const { return m_expanded; }
    void toggle();
    // Puts the chevron where `expanded` has it, without the selection click or the toggle callback.
    void setExpandedNow(bool expanded);
    double chevronTurn() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {88, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Fields m_fields;
    std::function<void(bool)> m_onToggled;
    bool m_expanded = false;
    AnimationController* m_turn;
};

// The 44 by 44 press target of a possible connection's action: a 30 by 30 rounded square with its icon, filled only
// when emphasised. Without a press callback it is disabled.
class ConnectionActionButton : public PressableControl {
    Q_OBJECT
public:
    struct Look {
        QString label;
        bool emphasised = false;
        QColor foreground;
        std::optional<QColor> background;
        char32_t glyph = 0;
    };
    ConnectionActionButton(Look look, std::function<void()> onPressed, QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    // None disables the button.
    void setPressCallback(std::function<void()> onPressed);
    // The square's fill: none when it is not emphasised.
    std::optional<QColor> fillColor() const;

    QSize sizeHint() const override { return {44, 44}; }
    QSize minimumSizeHint() const override { return {44, 44}; }

protected:
    bool takesPresses() const override { return isEnabled(); }
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};

// A list's waiting line: a 14-unit spinner, 8 units, then a muted 12-unit text.
class ConnectionsLoadingRow : public QWidget {
    Q_OBJECT
public:
    ConnectionsLoadingRow(QString text, QString accessibleLabel, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// A list's failure line: the text taking the free width and a "Retry" text button of at least 44 by 44.
class ConnectionsErrorRow : public QWidget {
    Q_OBJECT
public:
    ConnectionsErrorRow(QString text, std::function<void()> onRetry, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    DialogTextButton* retryButton() const { return m_retry; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_text;
    DialogTextButton* m_retry;
};

// A section title with its count in a badge ("Links to this item", "Linked items").
class ConnectionsCountHeader : public QWidget {
    Q_OBJECT
public:
    ConnectionsCountHeader(QString title, int count, QWidget* parent = nullptr);
    const QString& title() const { return m_title; }
    int count() const { return m_count; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    int m_count;
};

// A wrapped text of the panel (the empty state's hint, the compact-list note).
class ConnectionsNote : public QWidget {
    Q_OBJECT
public:
    ConnectionsNote(QString text, TextStyle style, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    TextStyle m_style;
    mutable QHash<int, int> m_measured; // height by width
};

} // namespace korvella

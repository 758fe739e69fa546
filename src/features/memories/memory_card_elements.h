#pragma once

#include "data/models/memory.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

class AnimationController;
class Overlay;
class ProviderContainer;
class RouteNavigator;

// Painted text in a colour of the theme's palette, wrapped to at most `maxLines` lines (0: no limit), the last
// one cut with "…". Not announced on its own: the block holding it speaks for it.
class MemoryCardText : public QWidget {
    Q_OBJECT
public:
    MemoryCardText(QString text, TextStyle style, int maxLines, QColor AppColors::*color, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    const TextStyle& style() const { return m_style; }
    int maxLines() const { return m_maxLines; }
    void setAlignment(Qt::Alignment alignment);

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
    QColor AppColors::*m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

// One glyph of the icon font in a colour of the palette (or a fixed colour), at a fixed size.
class MemoryGlyph : public QWidget {
    Q_OBJECT
public:
    MemoryGlyph(char32_t codePoint, double size, QColor AppColors::*color, bool mirroredInRightToLeft = false,
                QWidget* parent = nullptr);
    char32_t codePoint() const { return m_codePoint; }
    void setCodePoint(char32_t codePoint);
    // A fixed colour instead of the palette's; invalid: the palette's again.
    void setFixedColor(const QColor& color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_codePoint;
    double m_size;
    QColor AppColors::*m_color;
    QColor m_fixed;
    bool m_mirror;
};

// The row above a memory: its tier label in small spaced capitals (at most two lines), then the trailing view.
class MemoryCardHeader : public QWidget {
    Q_OBJECT
public:
    MemoryCardHeader(const Memory& memory, QWidget* trailing, QWidget* parent = nullptr);
    QString tierText() const;
    QWidget* trailing() const { return m_trailing; }

private:
    MemoryCardText* m_label;
    QWidget* m_trailing;
};

// The headline (bold, at `headlineSize`) and 8 below it the body; announced as memorySpokenSummary instead.
class MemoryHeadline : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSheetHeadlineSize = 20;
    static constexpr double kCardHeadlineSize = 18;

    MemoryHeadline(const Memory& memory, double headlineSize, QWidget* parent = nullptr);
    MemoryCardText* headline() const { return m_headline; }
    MemoryCardText* body() const { return m_body; }

private:
    MemoryCardText* m_headline;
    MemoryCardText* m_body;
};

// One item a memory brings back: its kind's glyph, its title (and, emphasized, its snippet), optionally its date,
// and a chevron. A tap calls `onOpen` with the item, then pushes the item's page ("/" for a kind without one);
// the view holding the row stays open.
class MemorySourceRow : public PressableControl {
    Q_OBJECT
public:
    struct Options {
        bool emphasized = false;
        bool showDate = false;
    };

    MemorySourceRow(ProviderContainer& container, RouteNavigator* navigator, MemorySourceItem item, Options options,
                    std::function<void(const MemorySourceItem&)> onOpen, QWidget* parent = nullptr);
    const MemorySourceItem& item() const { return m_item; }
    // The snippet line, when it is shown.
    MemoryCardText* snippetText() const { return m_snippet; }
    MemoryCardText* titleText() const { return m_title; }
    MemoryCardText* dateText() const { return m_date; }
    // Where a tap goes.
    QString targetLocation() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void open();

    RouteNavigator* m_navigator;
    MemorySourceItem m_item;
    std::function<void(const MemorySourceItem&)> m_onOpen;
    AnimationController* m_hover;
    MemoryCardText* m_title = nullptr;
    MemoryCardText* m_snippet = nullptr;
    MemoryCardText* m_date = nullptr;
};

// One entry of a memory card's "More" menu.
struct MemoryMenuItem {
    char32_t icon = 0;
    QString label;
    std::function<void()> action;
};

// The card's "More" button: opens a pop-up menu of the items in order; choosing one runs its action.
class MemoryMenuButton : public PressableControl {
    Q_OBJECT
public:
    explicit MemoryMenuButton(QList<MemoryMenuItem> items, QWidget* parent = nullptr);
    const QList<MemoryMenuItem>& items() const { return m_items; }
    QStringList labels() const;
    // Opens the menu (a tap does the same); the overlay, or nullptr outside a window.
    Overlay* openMenu();
    // Runs item `index` as a choice from the menu does (keyboard, tests).
    void choose(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<MemoryMenuItem> m_items;
};

// The centred view of an empty Looking Back list: glyph, title, message.
class LookingBackEmptyState : public QWidget {
    Q_OBJECT
public:
    LookingBackEmptyState(char32_t icon, QString title, QString message, QWidget* parent = nullptr);
    QString title() const;
    QString message() const;

private:
    MemoryCardText* m_title;
    MemoryCardText* m_message;
};

// The centred view of a Looking Back list that failed to load: title, message and "Retry".
class LookingBackErrorState : public QWidget {
    Q_OBJECT
public:
    LookingBackErrorState(QString title, QString message, std::function<void()> onRetry, QWidget* parent = nullptr);
    QString title() const;
    QString message() const;
    QWidget* retryButton() const { return m_retry; }

private:
    MemoryCardText* m_title;
    MemoryCardText* m_message;
    QWidget* m_retry;
};

} // namespace korvella

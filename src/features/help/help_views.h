#pragma once

#include "features/help/help_guides.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/text/painted_rich_text.h"
#include "shared/components/theme/text_style.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace korvella {

class RouteNavigator;
class Timer;
class TimerFactory;

// Which palette colour a guide text is drawn in, read when painting so it follows the theme.
enum class GuideTextColor { primary, secondary, tertiary };

// A guide text with "**" bold markup as one paragraph (its line breaks kept): size 16 with letter spacing 0.5 for
// intros, size 13 with 0.25 for descriptions and callouts; line height 1.6.
class GuideMarkupText : public PaintedRichText {
    Q_OBJECT
public:
    enum class Size { intro, body };
    GuideMarkupText(QString text, Size size, GuideTextColor color, QWidget* parent = nullptr);
    const QString& markup() const { return m_text; }

protected:
    QList<RichRun> buildRuns() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    GuideTextColor m_color;
};

// A plain text in a palette colour read when painting: wrapped to its width (taking the height that needs), or on one
// line cut with an ellipsis.
class GuideTextLabel : public QWidget {
    Q_OBJECT
public:
    GuideTextLabel(QString text, const TextStyle& style, GuideTextColor color, bool oneLine, QWidget* parent = nullptr,
                   bool italic = false);
    const QString& text() const { return m_text; }

    bool hasHeightForWidth() const override { return !m_oneLine; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QFont m_font;
    GuideTextColor m_color;
    bool m_oneLine;
};

// The page's app bar: a back button while there is a page to go back to, and the title.
class HelpAppBar : public QWidget {
    Q_OBJECT
public:
    HelpAppBar(QString title, RouteNavigator* navigator, QWidget* parent = nullptr);
    QString title() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
};

// A guide in the Help Center: icon box, title and subtitle, the section count and a chevron. A click opens it.
class GuideCard : public PressableControl {
    Q_OBJECT
public:
    GuideCard(const Guide& guide, std::function<void()> onOpen, QWidget* parent = nullptr);
    const QString& slug() const { return m_slug; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_slug;
};

// One row of the table of contents: "n." and the section's title, in the accent while the pointer is over it.
class GuideTocRow : public PressableControl {
    Q_OBJECT
public:
    GuideTocRow(int number, QString title, std::function<void()> onOpen, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_number;
    QString m_title;
};

// A feature card: the item's tinted icon box, its title (with a dot of its colour), the description and the example.
class GuideItemCard : public QWidget {
    Q_OBJECT
public:
    explicit GuideItemCard(const GuideItem& item, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_color;
};

// A code block: its caption, a "Copy" button that reads "Copied" for 2 seconds after a copy, and the code, selectable,
// in a monospace font, scrolling sideways when wider than the block.
class GuideCodeBlockView : public QWidget {
    Q_OBJECT
public:
    GuideCodeBlockView(const GuideCodeBlock& block, TimerFactory& timers, QWidget* parent = nullptr);
    ~GuideCodeBlockView() override;

    bool copied() const { return m_copied; }
    // Puts the code on the clipboard and shows "Copied"; 2 seconds after the latest copy, "Copy" again.
    void copy();
    const QString& code() const { return m_code; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setCopied(bool copied);

    QString m_code;
    QWidget* m_button;
    std::unique_ptr<Timer> m_reset;
    bool m_copied = false;
};

// A callout: tinted box with a 3-pixel edge of the kind's colour, its icon and the marked-up text; announced by the
// kind's word.
class GuideCalloutBox : public QWidget {
    Q_OBJECT
public:
    GuideCalloutBox(const QString& text, GuideCalloutKind kind, QWidget* parent = nullptr);
    GuideCalloutKind kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GuideCalloutKind m_kind;
};

} // namespace korvella

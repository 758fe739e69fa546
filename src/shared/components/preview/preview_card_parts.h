#pragma once

#include "shared/components/chips/inline_chip.h"
#include "shared/components/theme/text_style.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace korvella {

// A fixed colour as text or a glyph shows it: itself in the light theme, lifted towards white in the dark one,
// so the darker card colours (slate) stay readable on a dark card.
QColor previewInk(const QColor& color, const QWidget* context);

// The small square badge a preview card shows before its title: a glyph (or a short text) on a tint of its
// colour, with an optional mark in its corner.
class PreviewBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 32;

    struct Look {
        ChipColor color;
        char32_t glyph = 0;
        QString text;        // drawn instead of the glyph (initials)
        QString caption;     // a small line above the text (a month)
        bool round = false;  // a circle instead of a rounded square
        bool filled = false; // the colour itself behind a white glyph
        char32_t mark = 0;   // a small glyph in the lower right corner
    };

    explicit PreviewBadge(Look look, QWidget* parent = nullptr);
    const Look& look() const { return m_look; }
    QSize sizeHint() const override { return {kSize, kSize}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};

// The badges of the seven preview kinds.
namespace PreviewCardParts {

PreviewBadge* areaBadge(const QColor& color);
PreviewBadge* projectBadge(const QColor& color, bool subProject);
PreviewBadge* goalBadge(const QColor& color, bool done);
PreviewBadge* noteBadge(bool pinned);
// Up to two initials of the name, upper case.
PreviewBadge* personBadge(const QString& name);
QString personInitials(const QString& name);
// The month abbreviation in capitals above the day of the month, or a calendar glyph without a date.
PreviewBadge* dateBadge(const std::optional<QDate>& date);
// A small chip: a glyph and a text, in `color` (as previewInk shows it) or the tertiary text colour.
InlineChip* chip(char32_t glyph, const QString& text, std::optional<QColor> color = std::nullopt);

} // namespace PreviewCardParts

// A task's round check in its priority colour, filled with a tick once done.
class PreviewTaskCheck : public QWidget {
    Q_OBJECT
public:
    PreviewTaskCheck(bool done, QColor color, QWidget* parent = nullptr);
    bool done() const { return m_done; }
    QSize sizeHint() const override { return {PreviewBadge::kSize, PreviewBadge::kSize}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_done;
    QColor m_color;
};

// A thin bar filled to `fraction` (0 to 1) in the colour.
class PreviewProgressBar : public QWidget {
    Q_OBJECT
public:
    PreviewProgressBar(double fraction, QColor color, QWidget* parent = nullptr);
    double fraction() const { return m_fraction; }
    QSize sizeHint() const override { return {120, 6}; }
    QSize minimumSizeHint() const override { return {0, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction;
    QColor m_color;
};

// Wrapped, painted text with a line limit (the last line cut with "…"), optionally struck through.
class PreviewText : public QWidget {
    Q_OBJECT
public:
    PreviewText(QString text, TextStyle style, int maxLines, ChipColor color, QWidget* parent = nullptr);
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

// One guest of an event: a dot in the colour of the response, the name and the response.
class PreviewAttendeeRow : public QWidget {
    Q_OBJECT
public:
    PreviewAttendeeRow(QString name, std::optional<QString> status, QWidget* parent = nullptr);
    const QString& name() const { return m_name; }
    // "Accepted", "Declined", "Maybe" for the three known responses; nothing for any other.
    static QString responseLabel(const std::optional<QString>& status);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    std::optional<QString> m_status;
};

// A glyph and a text on one line (a contact's e-mail or phone).
class PreviewContactRow : public QWidget {
    Q_OBJECT
public:
    PreviewContactRow(char32_t glyph, QString text, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_glyph;
    QString m_text;
};

// Children left to right, wrapped onto further lines when they do not fit.
class PreviewChipRow : public QWidget {
    Q_OBJECT
public:
    explicit PreviewChipRow(QList<QWidget*> chips, QWidget* parent = nullptr);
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

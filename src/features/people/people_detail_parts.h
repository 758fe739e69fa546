#pragma once

#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QLineEdit>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class Overlay;
struct ContextMenuEntry;
class RouteNavigator;

// The colour a people page's text takes from the palette in force.
using PeopleTextColor = std::function<QColor(const AppColors&)>;

// A one-line text field of the people pages without a frame of its own, in the given style and colour, its hint in
// the faint text colour. `onEdited` runs for the user's edits only, never for setText.
class PeopleDetailLineEdit : public QLineEdit {
    Q_OBJECT
public:
    PeopleDetailLineEdit(TextStyle style, QString hint, PeopleTextColor color, Qt::Alignment alignment = Qt::AlignLeft,
                         QWidget* parent = nullptr);

    std::function<void(const QString&)> onEdited;

protected:
    bool event(QEvent* event) override;

private:
    void applyLook();

    TextStyle m_style;
    PeopleTextColor m_color;
};

// A text field of the people pages that grows with its text: at least `minLines` high, wrapping. `bordered` gives it
// the notes' look (a faint fill and border of corner radius 8 that strengthens while it has the focus, 12 inside);
// without it the text stands on the page. `singleParagraph` takes no line breaks (a long name wraps, Enter moves
// on). `onEdited` runs for the user's edits only.
class PeopleDetailTextArea : public QTextEdit {
    Q_OBJECT
public:
    struct Look {
        TextStyle style;
        QString hint;
        int minLines = 1;
        bool bordered = false;
        bool singleParagraph = false;
    };

    explicit PeopleDetailTextArea(Look look, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    // Replaces the text without an edit, keeping the caret where it can.
    void setText(const QString& text);

    std::function<void(const QString&)> onEdited;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyLook();
    void followHeight();
    double padding() const;

    Look m_look;
    bool m_filling = false;
    int m_lastHeight = -1;
};

// A small section label ("NOTES", "PARENT", "PEOPLE"): size 11, weight 600, letter spacing 1.2, secondary text.
class PeopleSectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit PeopleSectionLabel(QString text, TextStyle style = TextStyle::make(11, 600, 1.2),
                                QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    TextStyle m_style;
};

// A count beside a section label: the secondary text colour at 15 %, corner radius 10, 8 by 2 inside, the number in
// size 11, weight 500.
class PeopleCountPill : public QWidget {
    Q_OBJECT
public:
    explicit PeopleCountPill(int count = 0, QWidget* parent = nullptr);
    void setCount(int count);
    int count() const { return m_count; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count;
};

// The 1-pixel line between the blocks of a people page: the primary text colour at 6 %, inset on both sides.
class PeopleDetailDivider : public QWidget {
    Q_OBJECT
public:
    explicit PeopleDetailDivider(int inset = 0, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_inset;
};

// The flat bar at the top of a people page: the back button (one page back, else `fallback`) and, at the end,
// what the page adds.
QWidget* peopleDetailTopBar(RouteNavigator* navigator, const QString& fallback, QList<QWidget*> trailing = {},
                            QWidget* parent = nullptr);

// Leaves a people page that is still the navigator's location: one page back, else `fallback`. A page already
// left (its own write ended after the user went elsewhere) stays where the user went.
void leavePeopleDetailPage(RouteNavigator* navigator, const QString& pageLocation, const QString& fallback);

// `entries` as a bottom sheet (at most `maxWidth` wide, 0: the sheet's own width), the menu named `objectName` and
// `accessibleName`; a choice closes it and runs `onChosen` with its value while `context` lives. Dismissing answers
// nothing. Null when `context` has no window to show it in.
Overlay* showPeopleMenuSheet(QWidget* context, const QList<ContextMenuEntry>& entries, const QString& objectName,
                             const QString& accessibleName, int maxWidth, std::function<void(QString)> onChosen);

// A record's menu as a bottom sheet: "Archive" (or "Unarchive" while archived), both answering "archive", and
// "Delete" in the destructive red, answering "delete". Dismissing answers nothing.
Overlay* showPeopleRecordMenuSheet(QWidget* context, bool archived, std::function<void(QString)> onChosen);

// The top bar's "View connections" button, named `objectName`.
QWidget* viewConnectionsButton(const QString& objectName, std::function<void()> onPressed);

// The glyphs and the fixed colours of the people pages.
inline constexpr char32_t kPeopleMoreGlyph = 0xE404;
inline constexpr char32_t kPeopleConnectionsGlyph = 0xE33C; // hub
inline constexpr char32_t kPeopleArchiveGlyph = 0xEE82;
inline constexpr char32_t kPeopleUnarchiveGlyph = 0xF46E;
inline constexpr char32_t kPeopleDeleteGlyph = 0xE1BB;
inline const QColor kPeopleDestructiveColor{0xB0, 0x43, 0x2A};

} // namespace korvella

/*
 * Builds the Google Calendar part of the settings: the connected accounts, the flow that adds,
 * reconnects or disconnects one, and the visibility and colour of single calendars. The outer
 * section watches the account list and refills its column from each value; the visibility section
 * does the same with the calendar list and the saved preferences. Clicks travel the other way:
 * widgets pass them up through callbacks, which start detached tasks on
 * calendarIntegrationActionsProvider, and the widgets are made anew once a provider reports a
 * change. The add sheet and the colour menu answer through their overlay's result string. While a
 * sign-in is pending, a snapshot of the accounts decides when its address may go away.
 */
#include "features/calendar/calendar_settings_section.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/state/watch.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/calendar_integration_actions.h"
#include "features/calendar/calendar_preferences.h"
#include "features/calendar/calendar_settings_text.h"
#include "features/calendar/meeting_notes.h"
#include "features/tasks/completion_checkbox.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/platform_clipboard.h"
#include "shared/utils/text_painting.h"
#include "shared/utils/url_launcher.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>

namespace korvella {

namespace {

// Handed to detach() with each task these widgets start, since none of the click handlers can wait
// for its result.
const QString kCalendarSettingsTag = QStringLiteral("[CalendarSettings]");

constexpr char32_t kConnectedAccountGlyph = 0xE491; // person
constexpr char32_t kAddAccountGlyph = 0xE047;       // add
constexpr char32_t kReauthGlyph = 0xE238;           // error_outline
// Shared by the badge of a read-only account and the read-only choice of the add sheet, so both
// show the same sign.
constexpr char32_t kReadOnlyGlyph = 0xF4A1;         // visibility
constexpr char32_t kFullAccessGlyph = 0xF00D;       // edit
constexpr char32_t kGroupExpandedGlyph = 0xE246;    // expand_more
constexpr char32_t kGroupCollapsedGlyph = 0xE15F;   // chevron_right
constexpr char32_t kColorCheckGlyph = 0xE156;       // check

// The status line's colour once at least one account is connected. It is the same value as the
// palette's Olive, but nothing ties the two together.
const QColor kCalendarSuccessColor(0x7A, 0x85, 0x60);

// Draws the text as given, so callers pass it in capitals. The colour is a role, a pointer to a
// member of AppColors, rather than a fixed value.
CalendarPaintedText* sectionHeading(const QString& text, QWidget* parent) {
    return new CalendarPaintedText(text, TextStyle::make(12, 700, 0.8), &AppColors::textSecondary, 1, parent);
}

// A rounded colour square that reports clicks with their position.
class CalendarColorSwatch : public QWidget {
public:
    // onClicked gets the position in the swatch's own coordinates; whoever opens a popup there has
    // to map it to global first, as CalendarVisibilityRow::openColorMenu() does.
    CalendarColorSwatch(QColor color, std::function<void(QPoint)> onClicked, QWidget* parent)
        : QWidget(parent)
        , m_color(std::move(color))
        , m_onClicked(std::move(onClicked)) {
        setObjectName(QStringLiteral("calendarColorSwatch"));
        setFixedSize(18, 18);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Calendar color"));
        // Its tooltip comes after half a second of hovering, sooner than the platform's own.
        m_tooltipDelay.setSingleShot(true);
        m_tooltipDelay.setInterval(500);
        // The pointer may have left by the time the timer fires, so underMouse() is asked again
        // before showing. The text hangs from the middle of the swatch's lower edge.
        QObject::connect(&m_tooltipDelay, &QTimer::timeout, this, [this] {
            if (underMouse())
                QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), QStringLiteral("Calendar color"), this);
        });
    }
    const QColor& color() const { return m_color; }

protected:
    void enterEvent(QEnterEvent*) override { m_tooltipDelay.start(); }
    // Stopping the timer keeps a quick pass over the swatch from raising a tooltip later;
    // hideText() takes down one that is already showing.
    void leaveEvent(QEvent*) override {
        m_tooltipDelay.stop();
        QToolTip::hideText();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        // The inset of 1 on each side leaves a 16 by 16 square inside the 18 by 18 widget, so the
        // smoothed edge is not cut off by the widget's border.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release must still be inside the swatch, so a press can be called off by dragging
        // away before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClicked)
            m_onClicked(event->position().toPoint());
    }

private:
    QColor m_color;
    std::function<void(QPoint)> m_onClicked;
    QTimer m_tooltipDelay;
};

// One access choice of the add sheet: icon, title and subtitle; the whole row is the button.
class AccessChoiceRow : public QWidget {
public:
    AccessChoiceRow(char32_t glyph, QString title, QString subtitle, std::function<void()> onPressed, QWidget* parent)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_title(std::move(title))
        , m_subtitle(std::move(subtitle))
        , m_onPressed(std::move(onPressed)) {
        // Uses the member because the title parameter has already been moved from at this point.
        setAccessibleName(m_title);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(60);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Makes Qt repaint the row when the pointer enters or leaves. Without it the underMouse()
        // test in paintEvent() would not be run again and the highlight would lag behind.
        setAttribute(Qt::WA_Hover);
    }
    const QString& title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            QColor hover = colors.textPrimary;
            hover.setAlphaF(0.06);
            p.setBrush(hover);
            p.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        IconPainter::paint(p, QRectF(12, (height() - 24) / 2.0, 24, 24), m_glyph, 22, colors.textSecondary);
        // The icon box spans 12 to 36, and the text begins at 52, leaving a gap of 16. Title (10
        // to 30) and subtitle (32 to 50) are laid out for the fixed height of 60, so changing that
        // height means moving them too.
        const double x = 52;
        paintOneLine(p, QRectF(x, 10, width() - x - 12, 20), TextStyle::make(15, 600), m_title, colors.textPrimary);
        paintOneLine(p, QRectF(x, 32, width() - x - 12, 18), TextStyle::make(13, 400), m_subtitle,
                     colors.textSecondary);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // As with the swatch, letting go outside the row cancels the press, and an empty callback
        // is passed over.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPressed)
            m_onPressed();
    }

private:
    char32_t m_glyph;
    QString m_title;
    QString m_subtitle;
    std::function<void()> m_onPressed;
};

// The group header: chevron and e-mail address; a click flips the group.
class CalendarGroupHeader : public QWidget {
public:
    // Keeps no say over the group's state: a click just calls onPressed, and the group answers by
    // calling setExpanded() here.
    CalendarGroupHeader(QString email, std::function<void()> onPressed, QWidget* parent)
        : QWidget(parent)
        , m_email(std::move(email))
        , m_onPressed(std::move(onPressed)) {
        setObjectName(QStringLiteral("calendarAccountGroupHeader"));
        setAccessibleName(m_email);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Changes which chevron is drawn and nothing else. It does not call m_onPressed, so the group
    // can call it from its own setExpanded() without a loop.
    void setExpanded(bool expanded) {
        m_expanded = expanded;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        IconPainter::paint(p, QRectF(0, (height() - 20) / 2.0, 20, 20),
                           m_expanded ? kGroupExpandedGlyph : kGroupCollapsedGlyph, 20, colors.textSecondary);
        // The text starts at 26, past the 20 wide chevron; CalendarVisibilityRow uses the same 26
        // as its left margin so that its swatch lines up under the address.
        paintOneLine(p, QRectF(26, 0, width() - 26, height()), TextStyle::make(13, 600), m_email, colors.textPrimary);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPressed)
            m_onPressed();
    }

private:
    QString m_email;
    // A copy of the owning group's flag, kept for painting. It starts as true, so a group built
    // collapsed has to correct it in its constructor.
    bool m_expanded = true;
    std::function<void()> m_onPressed;
};

// Empties a column before it is refilled. It takes the first item until none is left, which covers
// spacings as well as widgets.
void clearCalendarSettingsLayout(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the tree at once, freed later: the press that led here may still be on its way out of it.
            w->hide();
            // Leaving the parent now means the old widget no longer counts among its children
            // while deleteLater() waits for the event loop.
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting a widget's item does not delete
        // the widget, hence the separate deleteLater() above.
        delete item;
    }
}

} // namespace

// The colours offered beside Auto, built on the first call and shared after that. The values must
// stay in upper case, because CalendarColorMenu turns the current colour to upper case before
// comparing. The same strings are what a choice passes on to setColor().
const QList<CalendarPaletteEntry>& calendarPalette() {
    static const QList<CalendarPaletteEntry> palette{
        {QStringLiteral("Blue"), QStringLiteral("#3E5766")},  {QStringLiteral("Olive"), QStringLiteral("#7A8560")},
        {QStringLiteral("Amber"), QStringLiteral("#D99C3B")}, {QStringLiteral("Clay"), QStringLiteral("#C79472")},
        {QStringLiteral("Plum"), QStringLiteral("#8E6B8E")},
    };
    return palette;
}

// Loading is tested first, so a reload reads "Checking…" even if the value still carries an older
// list or an error; an error in turn wins over a count.
QString googleCalendarStatusText(const AsyncValue<QList<GoogleAccount>>& accounts) {
    if (accounts.isLoading())
        return QStringLiteral("Checking…");
    if (accounts.hasError())
        return QStringLiteral("Unable to check status.");
    // A value without a list counts as zero accounts and reads "Not connected."
    const qsizetype n = accounts.valuePtr() ? accounts.valuePtr()->size() : 0;
    if (n == 0)
        return QStringLiteral("Not connected.");
    // The plural begins at two: 1 gives "1 account connected." and 2 gives "2 accounts connected."
    return QString::number(n) + QStringLiteral(" account") + (n >= 2 ? QStringLiteral("s") : QString()) +
           QStringLiteral(" connected.");
}

// ---- AccountStatusBadge

AccountStatusBadge::AccountStatusBadge(char32_t glyph, QString text, QColor color, QString tooltip,
                                       std::optional<QColor> background, QWidget* parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_text(std::move(text))
    , m_color(std::move(color)) {
    setObjectName(QStringLiteral("accountStatusBadge"));
    setAccessibleName(m_text);
    setToolTip(tooltip);
    // Remembered so that paintEvent() knows whether the background was chosen by the caller or has
    // to follow the colour role.
    m_ownBackground = background.has_value();
    if (background) {
        m_background = *background;
    } else {
        // With no background given, the badge is tinted with its own text colour at 12% opacity.
        m_background = m_color;
        m_background.setAlphaF(0.12);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Padding 8, icon 12, gap 4, the text, padding 8. A text 60 wide gives 92. paintEvent() repeats
// these numbers: its text starts at 24, which is 8 + 12 + 4, so change both together.
QSize AccountStatusBadge::sizeHint() const {
    const int textWidth = QFontMetrics(TextStyle::make(12, 600).font()).horizontalAdvance(m_text);
    return {8 + 12 + 4 + textWidth + 8, 22};
}

void AccountStatusBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The role is looked up at each paint, so the badge takes the current theme's colour; without
    // a role the colour from the constructor is used.
    const QColor color = m_role ? AppColors::of(this).*m_role : m_color;
    QColor background = m_background;
    // The tint worked out in the constructor came from m_color, which is not the colour in use
    // once a role is set, so it is derived again here unless the caller chose a background.
    if (m_role && !m_ownBackground) {
        background = color;
        background.setAlphaF(0.12);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    IconPainter::paint(p, QRectF(8, (height() - 12) / 2.0, 12, 12), m_glyph, 12, color);
    paintOneLine(p, QRectF(24, 0, width() - 24 - 6, height()), TextStyle::make(12, 600), m_text, color);
}

// ---- ConnectedAccountRow

ConnectedAccountRow::ConnectedAccountRow(GoogleAccount account, std::function<void()> onReconnect,
                                         std::function<void()> onDisconnect, QWidget* parent)
    : QWidget(parent)
    , m_account(std::move(account)) {
    // The row has two lines: m_top with the icon and address, and m_bottom, empty at first.
    // m_trailing holds the badge and the buttons as one block, so that resizeEvent() can move it
    // between the lines in one step.
    setObjectName(QStringLiteral("connectedAccountRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    m_top = new QHBoxLayout();
    m_top->setSpacing(8);
    m_top->addWidget(new IconView(kConnectedAccountGlyph, 22, this), 0, Qt::AlignVCenter);
    m_email = new CalendarPaintedText(m_account.email(), TextStyle::make(14, 500), &AppColors::textPrimary, 1, this);
    m_email->setObjectName(QStringLiteral("accountEmail"));
    m_top->addWidget(m_email, 1, Qt::AlignVCenter);
    column->addLayout(m_top);
    m_bottom = new QHBoxLayout();
    // 30 is the icon's width of 22 plus the spacing of 8, which puts the second line under the
    // address.
    m_bottom->setContentsMargins(30, 0, 0, 0);
    column->addLayout(m_bottom);

    m_trailing = new QWidget(this);
    auto* trailing = new QBoxLayout(QBoxLayout::LeftToRight, m_trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(8);
    // An account gets one badge at most, and the need to reconnect goes before read-only: a
    // read-only account that needs a new sign-in shows "Needs reconnect".
    if (m_account.needsReauth()) {
        m_badge = new AccountStatusBadge(
            kReauthGlyph, QStringLiteral("Needs reconnect"), warningRed,
            QStringLiteral("Google rejected this account's refresh token (revoked, password changed, or expired). "
                           "Click Reconnect to sign in again — the calendar and its visibility settings will be "
                           "restored."),
            std::nullopt, m_trailing);
    } else if (m_account.readOnly()) {
        auto* badge = new AccountStatusBadge(
            kReadOnlyGlyph, QStringLiteral("Read-only"), QColor(),
            QStringLiteral("This account has read-only access. Events can be viewed but not modified. "
                           "To change this, disconnect and reconnect with full access."),
            std::nullopt, m_trailing);
        // With a role set, paintEvent() takes the text, icon and tint colours from it, so the
        // empty QColor passed above is not what gets painted.
        badge->setColorRole(&AppColors::textSecondary);
        m_badge = badge;
    }
    if (m_badge)
        trailing->addWidget(m_badge, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // Takes up the spare width when the block has a line of its own, keeping the badge at the left
    // and the buttons at the right.
    trailing->addStretch(1);
    m_buttons = new QWidget(m_trailing);
    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    // onReconnect is used in this case alone; for an account in good standing the callback is
    // dropped and the row offers Disconnect by itself.
    if (m_account.needsReauth()) {
        auto* reconnect =
            new DialogTextButton(QStringLiteral("Reconnect"), warningRed, std::move(onReconnect), m_buttons);
        reconnect->setObjectName(QStringLiteral("reconnectAccount"));
        buttons->addWidget(reconnect);
    }
    auto* disconnect =
        new DialogTextButton(QStringLiteral("Disconnect"), std::nullopt, std::move(onDisconnect), m_buttons);
    disconnect->setPaletteColor(&AppColors::textSecondary);
    disconnect->setObjectName(QStringLiteral("disconnectAccount"));
    buttons->addWidget(disconnect);
    trailing->addWidget(m_buttons, 0, Qt::AlignRight | Qt::AlignVCenter);
    // The block starts on the first line; the first resizeEvent() moves it down if the width turns
    // out too small.
    m_top->addWidget(m_trailing, 0, Qt::AlignVCenter);
}

void ConnectedAccountRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The badge and buttons beside the address while it keeps some room, else on a line below it, and the
    // buttons on a line of their own below the badge when even that line is too narrow.
    const int parts = (m_badge ? m_badge->sizeHint().width() + 8 : 0) + m_buttons->sizeHint().width();
    // 30 covers the icon and its gap, 140 is the least room left for the address. With a badge of
    // 120 and buttons of 160, parts is 120 + 8 + 160 = 288, so the block stays beside the address
    // from a width of 458 on.
    const bool wide = width() >= 30 + 140 + parts;
    // The layout itself is asked where the block is, since indexOf() gives -1 for a widget it does
    // not hold. No separate flag can then get out of step with it.
    const bool besideNow = m_top->indexOf(m_trailing) >= 0;
    // Moves the block only when the answer changes, because each move sets off a new layout pass
    // and this runs on every resize.
    if (wide != besideNow) {
        if (wide) {
            // removeWidget() takes the block out of the layout but leaves its parent and its
            // contents alone, so it can go straight into the other line. It must leave one layout
            // before it joins the next.
            m_bottom->removeWidget(m_trailing);
            m_top->addWidget(m_trailing, 0, Qt::AlignVCenter);
        } else {
            m_top->removeWidget(m_trailing);
            m_bottom->addWidget(m_trailing, 1);
        }
    }
    // The constructor gave m_trailing a plain QBoxLayout for this purpose, which is what makes the
    // cast valid and setDirection() available.
    auto* trailing = static_cast<QBoxLayout*>(m_trailing->layout());
    // Stacking is considered only on the lower line. Going on with parts at 288, the block is in
    // one line from a width of 318 to 457 and stacked below 318, where width minus 30 no longer
    // holds it.
    const auto direction = !wide && width() - 30 < parts ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (trailing->direction() != direction)
        trailing->setDirection(direction);
}

// ---- AddGoogleAccountButton and sheet

AddGoogleAccountButton::AddGoogleAccountButton(std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent) {
    setObjectName(QStringLiteral("addGoogleAccountButton"));
    setAccessibleName(QStringLiteral("Add Google account"));
    setCursor(Qt::PointingHandCursor);
    // Lets the button be reached by Tab as well as by a click; paintEvent() fills it for keyboard
    // focus too, so that the focus can be seen.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Left padding 16, icon 18, gap 8, the label, right padding 18. The label is therefore painted
// from 42, and its box, which ends 12 before the edge, is 6 wider than the measured text.
QSize AddGoogleAccountButton::sizeHint() const {
    const int label =
        QFontMetrics(TextStyle::make(14, 500).font()).horizontalAdvance(QStringLiteral("Add Google account"));
    return {16 + 18 + 8 + label + 18, 40};
}

void AddGoogleAccountButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving the outline in by half a pixel puts the 1 wide pen on whole pixels; on the bare
    // rectangle half of the line would fall outside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (hovered() || pressed() || keyboardFocus()) {
        QColor fill = accentColor;
        // A press has the stronger fill and hides the difference between hover and keyboard focus,
        // which share the weaker one.
        fill.setAlphaF(pressed() ? 0.14 : 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 12, 12);
    }
    p.setPen(QPen(accentColor, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 12, 12);
    IconPainter::paint(p, QRectF(16, (height() - 18) / 2.0, 18, 18), kAddAccountGlyph, 18, accentColor);
    paintOneLine(p, QRectF(42, 0, width() - 42 - 12, height()), TextStyle::make(14, 500),
                 QStringLiteral("Add Google account"), accentColor);
}

// Asks for the access level and answers with the string "full" or "readOnly" as the overlay's
// result. openAddAccountSheet() compares against "readOnly", so that spelling has to stay the same
// in both places.
AddGoogleAccountSheet::AddGoogleAccountSheet(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("addGoogleAccountSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new CalendarPaintedText(QStringLiteral("Add Google account"), TextStyle::make(18, 700),
                                              &AppColors::textPrimary, 1, this));
    column->addWidget(new CalendarPaintedText(QStringLiteral("Choose the level of access for this account."),
                                              TextStyle::make(14, 400), &AppColors::textSecondary, 0, this));
    column->addSpacing(6);
    auto* full = new AccessChoiceRow(
        kFullAccessGlyph, QStringLiteral("Full access"), QStringLiteral("View and modify events"),
        [this] { finish(QStringLiteral("full")); }, this);
    full->setObjectName(QStringLiteral("fullAccessChoice"));
    column->addWidget(full);
    auto* readOnly = new AccessChoiceRow(
        kReadOnlyGlyph, QStringLiteral("Read-only"), QStringLiteral("View events only — no modifications"),
        [this] { finish(QStringLiteral("readOnly")); }, this);
    readOnly->setObjectName(QStringLiteral("readOnlyChoice"));
    column->addWidget(readOnly);
}

// Picks a level without a click and takes the same way out as the two rows.
void AddGoogleAccountSheet::choose(const QString& value) {
    finish(value);
}

// Looks up the overlay around the sheet at the time of the choice, since the sheet is built before
// it is put into one. Outside an overlay, or once the overlay is no longer open, as after a second
// click, nothing happens.
void AddGoogleAccountSheet::finish(const QString& value) {
    if (Overlay* overlay = Overlay::containing(this); overlay && overlay->isOpen())
        overlay->close(value);
}

// ---- CalendarColorMenu

namespace {
// Shared by sizeHint(), entryAt() and paintEvent(), which also agree on a margin of 4 above the
// first row and below the last. Hit testing and painting drift apart if one of them is changed
// alone.
constexpr int kColorMenuRow = 40;
constexpr int kColorMenuWidth = 200;
} // namespace

// autoColor is just the dot shown beside Auto; current is the user's own choice, with no value
// meaning Auto.
CalendarColorMenu::CalendarColorMenu(QColor autoColor, std::optional<QString> current,
                                     std::function<void(QString)> onChosen, QWidget* parent)
    : QWidget(parent)
    , m_onChosen(std::move(onChosen)) {
    setObjectName(QStringLiteral("calendarColorMenu"));
    // Without tracking, Qt sends move events only while a button is held, and the rows would not
    // light up under the pointer.
    setMouseTracking(true);
    // Auto has to be entry 0: the check for an absent choice and the search below, which starts at
    // 1, both rely on it.
    m_entries.append({QStringLiteral("Auto"), QString::fromLatin1(kCalendarAutoColor), std::move(autoColor)});
    for (const CalendarPaletteEntry& entry : calendarPalette())
        m_entries.append({entry.label, entry.value, QColor::fromString(entry.value)});
    if (!current) {
        m_checked = 0;
    } else {
        // The palette is written in upper case, so a stored "#7a8560" still finds "#7A8560" and
        // checks Olive, entry 2. A colour outside the palette matches no entry and sets no check
        // mark here.
        const QString upper = current->toUpper();
        for (int i = 1; i < m_entries.size(); ++i)
            if (m_entries[i].value == upper)
                m_checked = i;
    }
}

// Gives an empty string when no entry is checked, which keeps that case apart from Auto, whose
// value is kCalendarAutoColor.
QString CalendarColorMenu::checkedValue() const {
    return m_checked >= 0 ? m_entries[m_checked].value : QString();
}

// Reports the value and leaves m_checked as it is; the popup closes on a choice, and the next one
// is built from the new preference.
void CalendarColorMenu::choose(const QString& value) {
    if (m_onChosen)
        m_onChosen(value);
}

QSize CalendarColorMenu::sizeHint() const {
    // Auto and the five palette colours make 6 rows, so the height is 6 * 40 + 8 = 248.
    return {kColorMenuWidth, int(m_entries.size()) * kColorMenuRow + 8};
}

// Gives the row under a position, or -1 in the margins. The height alone counts; x is not looked
// at.
int CalendarColorMenu::entryAt(QPoint pos) const {
    const int index = (pos.y() - 4) / kColorMenuRow;
    // The test for y >= 4 is needed because integer division rounds towards zero: y = 1 gives -3 /
    // 40 = 0, which would pass for the first row. At the other end y = 244 gives 6, past the last
    // entry, and so -1.
    return pos.y() >= 4 && index >= 0 && index < m_entries.size() ? index : -1;
}

void CalendarColorMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    for (int i = 0; i < m_entries.size(); ++i) {
        const QRectF row(0, 4 + i * kColorMenuRow, width(), kColorMenuRow);
        if (i == m_hovered) {
            QColor hover = colors.textPrimary;
            hover.setAlphaF(0.06);
            p.fillRect(row, hover);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(m_entries[i].color);
        p.drawEllipse(QRectF(16, row.center().y() - 8, 16, 16));
        // The label stops 40 short of the right edge, which keeps it clear of the check mark that
        // begins 34 before that edge.
        paintOneLine(p, QRectF(44, row.top(), row.width() - 44 - 40, row.height()), TextStyle::make(14, 400),
                     m_entries[i].label, colors.textPrimary);
        if (i == m_checked)
            IconPainter::paint(p, QRectF(row.right() - 34, row.center().y() - 9, 18, 18), kColorCheckGlyph, 18,
                               accentColor);
    }
}

void CalendarColorMenu::mouseMoveEvent(QMouseEvent* event) {
    const int hovered = entryAt(event->position().toPoint());
    // Moves within one row change nothing on screen, so a repaint is asked for only when the row
    // differs.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void CalendarColorMenu::leaveEvent(QEvent*) {
    // No further move event comes once the pointer is outside, so the highlight must be cleared
    // here.
    m_hovered = -1;
    update();
}

void CalendarColorMenu::mouseReleaseEvent(QMouseEvent* event) {
    const int index = entryAt(event->position().toPoint());
    // Letting go in the margin above or below the rows chooses nothing and leaves the menu open.
    if (event->button() == Qt::LeftButton && index >= 0)
        choose(m_entries[index].value);
}

// Shows the menu at a global position and passes the chosen value to onChosen. The value goes the
// long way round: the menu closes its overlay with it, and the overlay's finished signal delivers
// it. Without a context there is no menu and the result is null.
Overlay* openCalendarColorMenu(QWidget* context, QPoint globalPos, QColor autoColor, std::optional<QString> current,
                               std::function<void(QString)> onChosen) {
    if (!context)
        return nullptr;
    // The menu's callback needs the overlay, which does not exist until the menu has been shown.
    // Both share this holder, filled in by showPopup() below; the QPointer inside turns null if
    // the overlay is deleted first.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* menu = new CalendarColorMenu(std::move(autoColor), std::move(current), [overlay](const QString& value) {
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close(value);
    });
    // Gives the menu the size from its sizeHint() before the host places it.
    menu->adjustSize();
    OverlayHost* host = OverlayHost::of(context);
    *overlay = host->showPopup(menu, host->window()->mapFromGlobal(globalPos));
    // The context is the receiver, so the connection ends when that widget is destroyed and
    // onChosen is not called afterwards.
    QObject::connect(*overlay, &Overlay::finished, context,
                     [onChosen = std::move(onChosen)](const QVariant& result, bool dismissed) {
                         // Dismissing the menu is not a choice, and must not be taken for Auto,
                         // which arrives as a value of its own.
                         if (!dismissed && result.isValid() && onChosen)
                             onChosen(result.toString());
                     });
    return *overlay;
}

// ---- CalendarVisibilityRow

CalendarVisibilityRow::CalendarVisibilityRow(ProviderContainer& container, GoogleCalendar calendar,
                                             const QList<CalendarPreference>& preferences, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_calendar(std::move(calendar)) {
    setObjectName(QStringLiteral("calendarVisibilityRow"));
    m_preference = findCalendarPreference(preferences, accountId(), m_calendar.id());
    // A calendar without a saved preference is shown; hiding one takes a preference that says so.
    const bool shown = !m_preference || m_preference->visible();
    // The user's colour goes first, then the calendar's own background colour, whether the
    // preference is missing or merely has no colour.
    const std::optional<QString> colorText =
        m_preference && m_preference->color() ? m_preference->color() : m_calendar.backgroundColor();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(26, 2, 0, 2);
    row->setSpacing(10);
    m_swatch = new CalendarColorSwatch(
        calendarColorFromHex(colorText), [this](QPoint pos) { openColorMenu(pos); }, this);
    row->addWidget(m_swatch, 0, Qt::AlignVCenter);
    // A calendar without a summary is listed by its id, as it is in the checkbox's tooltip.
    auto* name = new CalendarPaintedText(m_calendar.summary().value_or(m_calendar.id()), TextStyle::make(14, 400),
                                         shown ? &AppColors::textPrimary : &AppColors::textSecondary, 1, this);
    name->setObjectName(QStringLiteral("calendarName"));
    row->addWidget(name, 1, Qt::AlignVCenter);
    // The kit's themed checkbox: a stock one keeps the platform's look in the dark theme. The row is made again
    // with the new value once the preference changes.
    m_checkbox = new CircleCheckbox(
        shown,
        [this](bool) {
            // The checkbox's own new value is ignored: toggleVisibility() is told which calendar
            // to flip, not which state to set.
            detach(m_container.read(calendarIntegrationActionsProvider.notifier())
                       .toggleVisibility(accountId(), m_calendar.id()),
                   kCalendarSettingsTag);
        },
        18, 1.5, this);
    m_checkbox->setObjectName(QStringLiteral("calendarVisible"));
    m_checkbox->setFixedSize(32, 32);
    m_checkbox->setCursor(Qt::PointingHandCursor);
    m_checkbox->setToolTip(QStringLiteral("Show ") + m_calendar.summary().value_or(m_calendar.id()));
    row->addWidget(m_checkbox, 0, Qt::AlignVCenter);
}

// A calendar without an account gives an empty id. The lookup in the constructor and both actions
// go through here, so what is written is found again under the same key.
QString CalendarVisibilityRow::accountId() const {
    return m_calendar.accountId().value_or(QString());
}

Overlay* CalendarVisibilityRow::openColorMenu(QPoint pos) {
    // No preference, or one without a colour, leaves this empty, and the menu then checks Auto.
    // The dot beside Auto shows the calendar's own colour, not the one the user has chosen.
    const std::optional<QString> current = m_preference ? m_preference->color() : std::nullopt;
    // The menu's answer reaches only a row still shown (the connection dies with it).
    return openCalendarColorMenu(m_swatch, m_swatch->mapToGlobal(pos),
                                 calendarColorFromHex(m_calendar.backgroundColor()), current,
                                 [this](const QString& value) {
                                     // Auto is sent on as no colour at all instead of as its
                                     // marker string, so the row falls back to the calendar's
                                     // background colour; a palette choice such as "#7A8560" goes
                                     // through unchanged.
                                     std::optional<QString> color;
                                     if (value != QLatin1String(kCalendarAutoColor))
                                         color = value;
                                     detach(m_container.read(calendarIntegrationActionsProvider.notifier())
                                                .setColor(accountId(), m_calendar.id(), color),
                                            kCalendarSettingsTag);
                                 });
}

// ---- CalendarAccountGroup

CalendarAccountGroup::CalendarAccountGroup(ProviderContainer& container, QString email,
                                           const QList<GoogleCalendar>& calendars,
                                           const QList<CalendarPreference>& preferences, bool expanded,
                                           std::function<void(bool)> onExpandedChanged, QWidget* parent)
    : QWidget(parent)
    , m_expanded(expanded)
    , m_onExpandedChanged(std::move(onExpandedChanged)) {
    setObjectName(QStringLiteral("calendarAccountGroup"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header asks for the opposite of the group's current state, so the group's m_expanded
    // decides and not the header's copy.
    auto* header = new CalendarGroupHeader(
        std::move(email), [this] { setExpanded(!m_expanded); }, this);
    // The header begins expanded by default and would show the wrong chevron for a group that is
    // built collapsed.
    header->setExpanded(m_expanded);
    m_header = header;
    column->addWidget(m_header);
    m_rows = new QWidget(this);
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 4);
    rows->setSpacing(0);
    // The rows are made even for a collapsed group, so opening it later is just a matter of
    // showing m_rows.
    for (const GoogleCalendar& calendar : calendars)
        rows->addWidget(new CalendarVisibilityRow(container, calendar, preferences, m_rows));
    column->addWidget(m_rows);
    m_rows->setVisible(m_expanded);
}

// Changes the flag, the chevron and the rows together and then tells the owner. Asking for the
// state already in force does nothing, and the constructor does not come through here, so
// rebuilding a group reports no change.
void CalendarAccountGroup::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    // The constructor stores a CalendarGroupHeader in m_header, which is what this cast depends
    // on.
    static_cast<CalendarGroupHeader*>(m_header)->setExpanded(expanded);
    m_rows->setVisible(expanded);
    // Called last, when the group is already in its new state; the section stores the flag so that
    // it outlasts the next rebuild.
    if (m_onExpandedChanged)
        m_onExpandedChanged(expanded);
}

// ---- CalendarVisibilitySection

CalendarVisibilitySection::CalendarVisibilitySection(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container) {
    setObjectName(QStringLiteral("calendarVisibilitySection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    column->addWidget(sectionHeading(QStringLiteral("CALENDAR VISIBILITY"), this));
    m_body = new QVBoxLayout();
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(4);
    column->addLayout(m_body);
    // Both watches ignore the value they are given: rebuild() reads the two providers itself, so a
    // change in either one draws the rows from the current pair. They are set up after m_body,
    // which rebuild() fills.
    m_calendars = watch(m_container, googleCalendarsListProvider, this,
                        [this](const AsyncValue<QList<GoogleCalendar>>&) { rebuild(); });
    m_preferences = watch(m_container, calendarPreferencesProvider, this,
                          [this](const AsyncValue<QList<CalendarPreference>>&) { rebuild(); });
}

CalendarVisibilitySection::~CalendarVisibilitySection() = default;

// Starts from an empty column each time and fills it with one of three things: the groups, an
// error line or a spinner.
void CalendarVisibilitySection::rebuild() {
    clearCalendarSettingsLayout(m_body);
    const AsyncValue<QList<GoogleCalendar>>& calendars = m_container.read(googleCalendarsListProvider);
    // The list is looked for before the error, so a value that still carries calendars keeps
    // showing them although a later refresh failed or is under way.
    if (const QList<GoogleCalendar>* list = calendars.valuePtr()) {
        const AsyncValue<QList<CalendarPreference>>& prefs = m_container.read(calendarPreferencesProvider);
        // Preferences that are missing or failed are treated as none, so the calendars appear at
        // once, all shown and in their own colours. The second watch rebuilds the rows when the
        // preferences arrive.
        const QList<CalendarPreference> preferences =
            prefs.valuePtr() && !prefs.hasError() ? *prefs.valuePtr() : QList<CalendarPreference>();
        // A QHash has no dependable order, so the addresses are also kept in the order of first
        // appearance. Calendars of accounts A, B, A give group A with two rows, then group B with
        // one.
        QStringList order;
        QHash<QString, QList<GoogleCalendar>> groups;
        for (const GoogleCalendar& calendar : *list) {
            // Calendars with a missing or empty address are gathered in one group named "Unknown".
            const QString email = calendar.accountEmail() && !calendar.accountEmail()->isEmpty()
                                      ? *calendar.accountEmail()
                                      : QStringLiteral("Unknown");
            if (!groups.contains(email))
                order << email;
            groups[email].append(calendar);
        }
        for (const QString& email : order) {
            // The group widgets are replaced on every rebuild, so the open state is kept here by
            // address; one not yet in the map starts open.
            const bool expanded = m_expanded.value(email, true);
            m_body->addWidget(new CalendarAccountGroup(
                m_container, email, groups.value(email), preferences, expanded,
                [this, email](bool now) { m_expanded.insert(email, now); }, this));
        }
        // An empty list also ends here, leaving the heading with nothing beneath it and no
        // spinner.
        return;
    }
    if (calendars.hasError()) {
        auto* failed = new CalendarPaintedText(QStringLiteral("Failed to load calendars"), TextStyle::make(13, 400),
                                               nullptr, 1, this);
        failed->setFixedColor(warningRed);
        failed->setObjectName(QStringLiteral("calendarsError"));
        m_body->addWidget(failed);
        return;
    }
    // Neither a list nor an error is there yet, so the first load is still running.
    auto* spinner = new LoadingSpinner(18, 2, std::nullopt, this);
    spinner->setObjectName(QStringLiteral("calendarsLoading"));
    m_body->addWidget(spinner, 0, Qt::AlignLeft);
}

// ---- ConsentAddressPanel

ConsentAddressPanel::ConsentAddressPanel(QWidget* parent)
    : QWidget(parent) {
    // The panel is built without text; showAddress() fills it before its owner shows it.
    setObjectName(QStringLiteral("consentAddressPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 4);
    column->setSpacing(4);
    m_message = new CalendarPaintedText(QString(), TextStyle::make(13, 400), &AppColors::textSecondary, 0, this);
    m_message->setObjectName(QStringLiteral("consentMessage"));
    column->addWidget(m_message);
    auto* line = new QHBoxLayout();
    line->setSpacing(8);
    m_url = new CalendarPaintedText(QString(), TextStyle::make(13, 500), &AppColors::textPrimary, 1, this);
    m_url->setObjectName(QStringLiteral("consentAddress"));
    line->addWidget(m_url, 1, Qt::AlignVCenter);
    auto* copy = new DialogTextButton(
        QStringLiteral("Copy address"), std::nullopt, [this] { copyAddress(); }, this);
    copy->setObjectName(QStringLiteral("copyConsentAddress"));
    line->addWidget(copy, 0, Qt::AlignVCenter);
    column->addLayout(line);
}

void ConsentAddressPanel::showAddress(const QString& url, bool opened) {
    // Kept apart from the label because this is the text copyAddress() puts on the clipboard.
    m_address = url;
    m_url->setText(url);
    if (opened) {
        m_message->setText(QStringLiteral("If your browser did not show the sign-in page, open this address in a "
                                          "browser:"));
        // Set in both branches because the panel is used again: after a failed attempt the message
        // would otherwise stay red for one that worked.
        m_message->setColorRole(&AppColors::textSecondary);
    } else {
        m_message->setText(QStringLiteral("Your browser could not be opened. Open this address in a browser to "
                                          "sign in:"));
        m_message->setFixedColor(warningRed);
    }
}

void ConsentAddressPanel::copyAddress() {
    // The panel is built without a container and finds it through its place in the widget tree;
    // where there is none, the click does nothing.
    ProviderContainer* container = providerContainerOf(this);
    if (!container)
        return;
    if (const auto& clipboard = container->read(platformClipboardProvider))
        clipboard->setText(m_address);
    showToast(*container, QStringLiteral("Address copied."), ToastTone::success);
}

// ---- GoogleCalendarSettingsSection

GoogleCalendarSettingsSection::GoogleCalendarSettingsSection(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container) {
    setObjectName(QStringLiteral("googleCalendarSettingsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_status = new CalendarPaintedText(QString(), TextStyle::make(14, 600), &AppColors::textSecondary, 1, this);
    m_status->setObjectName(QStringLiteral("googleCalendarStatus"));
    column->addWidget(m_status);
    auto* description = new CalendarPaintedText(QStringLiteral("View your Google Calendar events alongside your tasks. "
                                                               "Connect multiple accounts to see all your calendars at "
                                                               "once."),
                                                TextStyle::make(13, 400), &AppColors::textSecondary, 0, this);
    description->setObjectName(QStringLiteral("googleCalendarDescription"));
    column->addWidget(description);

    m_accounts = new QWidget(this);
    m_accountsColumn = new QVBoxLayout(m_accounts);
    m_accountsColumn->setContentsMargins(0, 0, 0, 0);
    m_accountsColumn->setSpacing(2);
    column->addWidget(m_accounts);
    m_add = new QWidget(this);
    auto* addRow = new QHBoxLayout(m_add);
    addRow->setContentsMargins(0, 4, 0, 4);
    addRow->addWidget(new AddGoogleAccountButton([this] { openAddAccountSheet(); }, m_add), 0, Qt::AlignLeft);
    addRow->addStretch(1);
    column->addWidget(m_add);
    m_consent = new ConsentAddressPanel(this);
    // Stays hidden until connectRun() has an address to show.
    m_consent->hide();
    column->addWidget(m_consent);
    m_visibility = new CalendarVisibilitySection(m_container, this);
    column->addWidget(m_visibility);

    // Comes last because showAccounts() works on the status line, the account column, the add
    // button, the consent panel and the visibility section, which all have to exist by then.
    m_accountsWatch = watch(m_container, googleCalendarSettingsAccountsProvider, this,
                            [this](const AsyncValue<QList<GoogleAccount>>& value) { showAccounts(value); });
}

GoogleCalendarSettingsSection::~GoogleCalendarSettingsSection() = default;

// Brings the whole section in line with one account value. Loading hides the add button and the
// calendars; an error or an empty list shows the button alone; accounts bring both, with a row for
// each account.
void GoogleCalendarSettingsSection::showAccounts(const AsyncValue<QList<GoogleAccount>>& value) {
    m_status->setText(googleCalendarStatusText(value));
    // The sign-in the address was for has ended once the accounts changed.
    if (m_accountsAtConnect && !value.isLoading() && value.valuePtr() && *value.valuePtr() != *m_accountsAtConnect) {
        // Reached only when the list differs from the snapshot; a reload that ends with an equal
        // list keeps the address on screen. Dropping the snapshot stops the comparison until the
        // next sign-in begins.
        m_accountsAtConnect.reset();
        m_consent->hide();
    }
    // The rows below dereference the list on the strength of this test, so the check for its
    // presence has to stay part of it.
    const bool connected = !value.isLoading() && !value.hasError() && value.valuePtr() && !value.valuePtr()->isEmpty();
    // Loading and "Not connected." are neutral and use the theme's secondary colour. What is left
    // is either an error, in red, or at least one account, in the success colour.
    if (value.isLoading() || (!value.hasError() && !connected))
        m_status->setColorRole(&AppColors::textSecondary);
    else
        m_status->setFixedColor(value.hasError() ? warningRed : kCalendarSuccessColor);
    clearCalendarSettingsLayout(m_accountsColumn);
    if (value.isLoading()) {
        auto* box = new QWidget(m_accounts);
        box->setObjectName(QStringLiteral("googleAccountsLoading"));
        box->setFixedHeight(40);
        auto* centre = new QHBoxLayout(box);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(new LoadingSpinner(22, 2.5, std::nullopt, box), 0, Qt::AlignCenter);
        m_accountsColumn->addWidget(box);
        // Keeps a new sign-in from being started while the accounts are still being checked.
        m_add->hide();
        m_visibility->hide();
        return;
    }
    m_add->show();
    // Covers both an error and an empty list. The add button was shown just above, so an account
    // can still be added in either case.
    if (!connected) {
        m_visibility->hide();
        return;
    }
    m_accountsColumn->addSpacing(6);
    m_accountsColumn->addWidget(sectionHeading(QStringLiteral("CONNECTED ACCOUNTS"), m_accounts));
    for (const GoogleAccount& account : *value.valuePtr()) {
        // Copied out of the account for the callbacks, which run long after the loop's reference
        // has ended.
        const bool readOnly = account.readOnly();
        const QString id = account.id();
        // Reconnecting asks for the same level of access as before and forces a new sign-in;
        // adding an account through the sheet does not force one.
        m_accountsColumn->addWidget(new ConnectedAccountRow(
            account, [this, readOnly] { connectGoogleAccount(readOnly, true); },
            [this, id] { disconnectGoogleAccount(id); }, m_accounts));
    }
    m_visibility->show();
}

// Returns the sheet's overlay, or null when none could be shown.
Overlay* GoogleCalendarSettingsSection::openAddAccountSheet() {
    Overlay* sheet = showAppBottomSheet(this, new SheetFrame(new AddGoogleAccountSheet), 520);
    if (!sheet)
        return nullptr;
    connect(sheet, &Overlay::finished, this, [this](const QVariant& result, bool dismissed) {
        // A sheet that was dismissed, or closed without a value, starts no sign-in.
        if (dismissed || !result.isValid())
            return;
        // Any result other than "readOnly" asks for full access.
        connectGoogleAccount(result.toString() == QLatin1String("readOnly"), false);
    });
    return sheet;
}

void GoogleCalendarSettingsSection::connectGoogleAccount(bool readOnly, bool forceReauth) {
    // The task can outlast this widget, so it gets a QPointer that turns null with it instead of a
    // bare this.
    detach(connectRun(QPointer<GoogleCalendarSettingsSection>(this), readOnly, forceReauth), kCalendarSettingsTag);
}

// Fetches the consent address, opens it in the browser and leaves it on screen for copying. The
// QPointer is taken by value, so the coroutine has its own copy, and it must be tested after each
// wait before it is used.
QCoro::Task<> GoogleCalendarSettingsSection::connectRun(QPointer<GoogleCalendarSettingsSection> self, bool readOnly,
                                                        bool forceReauth) {
    try {
        // QCoro starts a task as soon as it is called, so self is still alive at this first use,
        // before anything has been awaited.
        auto asking =
            self->m_container.read(calendarIntegrationActionsProvider.notifier()).connect(forceReauth, readOnly);
        const QString url = co_await asking;
        if (!self)
            co_return;
        // Only the browser, and only a secure address: a consent address on plain http off this machine, or of
        // another scheme, is refused (logged) and nothing more happens.
        if (!isSecureWebUrl(QUrl(url))) {
            (void)launchSecureWebUrl(url, self->m_container.read(urlLauncherProvider));
            co_return;
        }
        // The address is shown whether or not the browser opened, since a browser can report
        // success and still show no page; the result picks the panel's wording and the toast.
        const bool opened = launchSecureWebUrl(url, self->m_container.read(urlLauncherProvider));
        self->showConsentAddress(url, opened);
        if (opened)
            showToast(self->m_container, QStringLiteral("Complete the sign-in in your browser, then return here."),
                      ToastTone::success);
        else
            showErrorToast(self->m_container, QStringLiteral("Your browser could not be opened."));
    } catch (const CancelledError&) {
        // Has to stand before the catch-all: a cancelled request is passed on to the detached
        // task's handling and is not shown to the user as an error.
        throw;
    } catch (...) {
        // The failure may arrive after the section has gone, and then there is no widget left to
        // show the toast from.
        if (self)
            showMutationErrorToast(self, std::current_exception());
    }
}

void GoogleCalendarSettingsSection::showConsentAddress(const QString& url, bool opened) {
    const AsyncValue<QList<GoogleAccount>>& accounts = m_container.read(googleCalendarSettingsAccountsProvider);
    // The snapshot showAccounts() compares against. When no list has been loaded it is an empty
    // one rather than no value, so the first account to appear counts as a change and hides the
    // panel.
    m_accountsAtConnect = accounts.valuePtr() ? std::optional<QList<GoogleAccount>>(*accounts.valuePtr())
                                              : std::optional<QList<GoogleAccount>>(QList<GoogleAccount>{});
    m_consent->showAddress(url, opened);
    m_consent->show();
}

void GoogleCalendarSettingsSection::disconnectGoogleAccount(const QString& accountId) {
    // The action captures the container and a copy of the id instead of this, so running it does
    // not touch the section or the row whose button was pressed.
    ProviderContainer* container = &m_container;
    std::function<QCoro::Task<>()> action = [container, accountId] {
        return container->read(calendarIntegrationActionsProvider.notifier()).disconnect(accountId);
    };
    detach(runWithErrorToast(this, std::move(action)), kCalendarSettingsTag);
}

} // namespace korvella

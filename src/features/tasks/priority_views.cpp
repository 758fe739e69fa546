/*
 * Shows a task's priority and lets the user choose one, through a popup picker, a menu driven by
 * typed text, and two small chips. All of them take names and colours from the shared functions
 * here, so a change there reaches every view. In the picker a pressed row closes the overlay with
 * the priority as its result, and the overlay's finished signal passes it to the caller. In the
 * typed menu the query and the controller move one highlighted index, and a click or choose() ends
 * in select(). The chips paint from their stored priority and take up no room when there is none.
 */
#include "features/tasks/priority_views.h"

#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/menu_separator.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kPriorityViewsCheckGlyph = 0xE156;
constexpr char32_t kHeadingGlyph = 0xE4EC;
const QColor kNoPriorityGrey{0x8A, 0x91, 0x99};

// One line of the picker: a dot, the name and, for the current priority, a tinted fill and a check.
class PickerRow : public PressableControl {
public:
    PickerRow(QString label, std::optional<QColor> dot, bool current, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_label(std::move(label))
        , m_dot(dot)
        , m_current(current) {
        // The accessible name is also the key by which rowLabels() and choose() read and find a
        // row.
        setAccessibleName(m_label);
        setFixedHeight(36);
        setCursor(Qt::PointingHandCursor);
    }
    // Lets PriorityPicker::choose() activate a row found by its label, without a pointer or key
    // event.
    void press() { activate(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const QRectF box = QRectF(rect()).adjusted(4, 1, -4, -1);
        p.setPen(Qt::NoPen);
        // Both conditions are needed: the tint is taken from the dot's colour, so a row without a
        // dot can only get the hover fill.
        if (m_current && m_dot) {
            p.setBrush(withOpacity(*m_dot, 0.08));
            p.drawRoundedRect(box, 8, 8);
        } else if (hovered() || keyboardFocus()) {
            p.setBrush(withOpacity(colors.textPrimary, 0.05));
            p.drawRoundedRect(box, 8, 8);
        }
        const QRectF dot(16, height() / 2.0 - 5, 10, 10);
        if (m_dot) {
            p.setBrush(*m_dot);
            p.drawEllipse(dot);
        } else {
            // The brush has to be cleared, as the hover fill above may have left one set and the
            // ring would be filled with it.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(colors.textTertiary, 1.5));
            // Moved in by half the 1.5 pen width, so the ring's outer edge covers the same 10
            // pixels as a filled dot.
            p.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
        }
        const bool marked = m_current && m_dot;
        p.setFont(TextStyle::make(13, marked ? 500 : 400).font());
        p.setPen(marked ? *m_dot : colors.textPrimary);
        // The 68 is the 36 on the left plus 32 kept for the check. In the 160 wide picker the
        // label runs from 36 to 128, where the check begins.
        p.drawText(QRectF(36, 0, width() - 68, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
        if (marked)
            IconPainter::paint(p, QRectF(width() - 32, 0, 18, height()), kPriorityViewsCheckGlyph, 16, *m_dot);
    }

private:
    QString m_label;
    std::optional<QColor> m_dot;
    bool m_current;
};

// One entry of the typed menu: icon, name and the "!h" hint; the highlighted one tinted and checked.
class TriggerRow : public PressableControl {
public:
    TriggerRow(TaskPriority priority, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_priority(priority) {
        setAccessibleName(priorityName(priority));
        setFixedHeight(34);
        setFocusPolicy(Qt::NoFocus); // the host input keeps the keyboard
        setCursor(Qt::PointingHandCursor);
    }
    // Only the flag changes here; which single row is highlighted is decided by the menu's
    // refreshRows().
    void setHighlighted(bool on) {
        m_highlighted = on;
        update();
    }
    bool highlighted() const { return m_highlighted; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const QColor color = priorityTriggerColor(m_priority);
        const QRectF box = QRectF(rect()).adjusted(4, 1, -4, -1);
        if (m_highlighted || hovered()) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_highlighted ? withOpacity(color, 0.08) : withOpacity(colors.textPrimary, 0.05));
            p.drawRoundedRect(box, 10, 10);
        }
        IconPainter::paint(p, QRectF(14, 0, 18, height()), PriorityChipCompact::glyph, 16, color);
        p.setFont(TextStyle::make(13, m_highlighted ? 500 : 400).font());
        p.setPen(m_highlighted ? color : colors.textPrimary);
        p.drawText(QRectF(40, 0, width() - 100, height()), Qt::AlignVCenter | Qt::AlignLeft, priorityName(m_priority));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(11);
        p.setFont(mono);
        p.setPen(colors.textTertiary);
        // The hint is the first letter of the name, "!h" for High, and matchQuery() accepts that
        // same letter.
        const QString hint = QStringLiteral("!") + priorityName(m_priority).left(1).toLower();
        // The hint moves left to make room for the check. At width 180 it spans 138 to 166, and
        // 116 to 144 when highlighted, with the check starting at 148.
        const double hintRight = m_highlighted ? width() - 36 : width() - 14;
        p.drawText(QRectF(hintRight - 28, 0, 28, height()), Qt::AlignVCenter | Qt::AlignRight, hint);
        if (m_highlighted)
            IconPainter::paint(p, QRectF(width() - 32, 0, 18, height()), kPriorityViewsCheckGlyph, 15, color);
    }

private:
    TaskPriority m_priority;
    bool m_highlighted = false;
};

} // namespace

// These names are more than labels: the typed menu matches queries against them and builds its
// hints from their first letters, so the entries it lists need distinct initials.
QString priorityName(TaskPriority priority) {
    switch (priority) {
    case TaskPriority::high:
        return QStringLiteral("High");
    case TaskPriority::medium:
        return QStringLiteral("Medium");
    case TaskPriority::low:
        return QStringLiteral("Low");
    case TaskPriority::none:
        break;
    }
    return QStringLiteral("None");
}

// Empty for no priority, which callers must test before use: the picker row draws a ring instead
// of a dot, and the chips draw nothing.
std::optional<QColor> priorityColor(TaskPriority priority) {
    switch (priority) {
    case TaskPriority::high:
        return accentColor;
    case TaskPriority::medium:
        return kPriorityAmber;
    case TaskPriority::low:
        return kPrioritySlate;
    case TaskPriority::none:
        break;
    }
    return std::nullopt;
}

// Colours for the typed menu, which differ from priorityColor() for high and none. The check for
// none must stay ahead of the last line, which dereferences an optional that is empty for it.
QColor priorityTriggerColor(TaskPriority priority) {
    if (priority == TaskPriority::high)
        return warningRed;
    if (priority == TaskPriority::none)
        return kNoPriorityGrey;
    return *priorityColor(priority);
}

QString priorityAccessibleName(TaskPriority priority) {
    return QStringLiteral("Priority: ") + priorityName(priority);
}

// ---- PriorityPicker ----------------------------------------------------------------------------------

PriorityPicker::PriorityPicker(TaskPriority current, std::function<void(TaskPriority)> onSelected, QWidget* parent)
    : QWidget(parent)
    , m_current(current) {
    setObjectName(QStringLiteral("priorityPicker"));
    setFixedWidth(160);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    // The rows' handlers share one copy of the callback, which lives as long as any of them does.
    auto selected = std::make_shared<std::function<void(TaskPriority)>>(std::move(onSelected));
    const auto pick = [selected](TaskPriority priority) {
        return [selected, priority] {
            selectionFeedback();
            if (*selected)
                (*selected)(priority);
        };
    };
    for (TaskPriority p : PriorityTriggerMenu::entries)
        column->addWidget(new PickerRow(priorityName(p), priorityColor(p), p == current, pick(p), this));
    // Clearing is offered only when there is a priority to clear. The row reports none like any
    // other choice and is never marked as current.
    if (current != TaskPriority::none) {
        column->addWidget(new MenuSeparator(this));
        column->addWidget(
            new PickerRow(QStringLiteral("Clear priority"), std::nullopt, false, pick(TaskPriority::none), this));
    }
}

QStringList PriorityPicker::rowLabels() const {
    QStringList out;
    for (auto* row : findChildren<PickerRow*>())
        out << row->accessibleName();
    return out;
}

// Presses the row with exactly this label, case included, and returns false when there is none.
// "Clear priority" can be found only while the picker was built with a priority set.
bool PriorityPicker::choose(const QString& label) {
    for (auto* row : findChildren<PickerRow*>()) {
        if (row->accessibleName() == label) {
            row->press();
            return true;
        }
    }
    return false;
}

// Opens the picker at windowPoint, or at the anchor when no point is given. `done` gets an empty
// optional when the popup is dismissed and TaskPriority::none when the user clears, so callers
// must keep the two apart. Without an anchor it returns nullptr and `done` is not called.
Overlay* showPriorityMenu(QWidget* anchor, TaskPriority current, std::function<void(std::optional<TaskPriority>)> done,
                          std::optional<QPoint> windowPoint) {
    if (!anchor)
        return nullptr;
    // The picker's callback is needed before the overlay exists, so it holds this shared slot,
    // which is filled once showPopup() has returned. The QPointer inside turns null if the overlay
    // is destroyed first.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* picker = new PriorityPicker(current, [overlay](TaskPriority chosen) {
        if (*overlay)
            (*overlay)->close(QVariant::fromValue(int(chosen)));
    });
    OverlayHost* host = OverlayHost::of(anchor);
    Overlay* opened = windowPoint ? host->showPopup(picker, *windowPoint) : host->showPopup(picker, anchor);
    *overlay = opened;
    // With the anchor as context object the connection ends when the anchor is destroyed, so
    // `done` does not run after that.
    QObject::connect(opened, &Overlay::finished, anchor,
                     [done = std::move(done)](const QVariant& result, bool dismissed) {
                         if (!done)
                             return;
                         if (dismissed || !result.isValid())
                             done(std::nullopt);
                         else
                             done(TaskPriority(result.toInt()));
                     });
    return opened;
}

// ---- PriorityTriggerMenu --------------------------------------------------------------------------------

PriorityTriggerMenu::PriorityTriggerMenu(const QString& query, std::function<void(TaskPriority)> onSelected,
                                         std::shared_ptr<PriorityMenuController> controller, QWidget* parent)
    : QWidget(parent)
    , m_onSelected(std::move(onSelected)) {
    setObjectName(QStringLiteral("priorityTriggerMenu"));
    setMinimumWidth(150);
    setMaximumWidth(180);
    setFocusPolicy(Qt::NoFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    class Heading : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const AppColors& colors = AppColors::of(this);
            IconPainter::paint(p, QRectF(14, 0, 16, height()), kHeadingGlyph, 14, colors.textSecondary);
            p.setFont(TextStyle::make(11.5, 600, 0.3).font());
            p.setPen(colors.textSecondary);
            p.drawText(QRectF(36, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft,
                       QStringLiteral("Set priority"));
        }
    };
    auto* heading = new Heading(this);
    heading->setFixedHeight(28);
    column->addWidget(heading);
    // m_rows follows the order of `entries`, so one index serves for the highlight, the query
    // match and the row.
    for (TaskPriority p : entries) {
        auto* row = new TriggerRow(
            p, [this, p] { select(p); }, this);
        m_rows << row;
        column->addWidget(row);
    }
    setController(std::move(controller));
    // Comes last because it ends in refreshRows(), which needs the rows in place and gives them
    // their first highlight, even when the query matches nothing.
    setQuery(query);
}

// Returns the index in `entries` that the typed text names, or nothing for empty or unknown text.
// Case is ignored: "2" gives 1, and "ME" gives the entry named Medium.
std::optional<int> PriorityTriggerMenu::matchQuery(const QString& query) {
    if (query.isEmpty())
        return std::nullopt;
    const QString q = query.toLower();
    // "!1" to "!3" are the typed priority markers: the entry they already name is marked.
    if (q.size() == 1 && q[0] >= u'1' && q[0] <= u'3')
        return int(q[0].unicode() - u'1');
    // The first entry whose name begins with the text wins, so a single letter is enough.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QString name = priorityName(entries[i]).toLower();
        if (name.startsWith(q) || name.left(1) == q)
            return int(i);
    }
    return std::nullopt;
}

// Text that matches nothing leaves the highlight where it was, so choose() still has an entry to
// pick.
void PriorityTriggerMenu::setQuery(const QString& query) {
    if (auto match = matchQuery(query))
        m_highlighted = *match;
    refreshRows();
}

// Points the controller's three hooks at this menu, replacing those of a menu set earlier. A null
// controller is allowed; the menu then follows only clicks, setQuery() and direct calls.
void PriorityTriggerMenu::setController(std::shared_ptr<PriorityMenuController> controller) {
    m_controller = std::move(controller);
    if (!m_controller)
        return;
    // The controller is shared and can outlive the menu, so the hooks hold a guarded pointer and
    // do nothing once the menu is gone.
    QPointer<PriorityTriggerMenu> self = this;
    m_controller->previous = [self] {
        if (self)
            self->previous();
    };
    m_controller->next = [self] {
        if (self)
            self->next();
    };
    m_controller->choose = [self] {
        if (self)
            self->choose();
    };
}

void PriorityTriggerMenu::previous() {
    // Adding 2 modulo 3 is one step back without going negative: 0 wraps to 2, and 2 goes to 1.
    // The 3 here and in next() is the number of entries and must change with it.
    m_highlighted = (m_highlighted + 2) % 3;
    refreshRows();
}

void PriorityTriggerMenu::next() {
    m_highlighted = (m_highlighted + 1) % 3;
    refreshRows();
}

void PriorityTriggerMenu::choose() {
    select(highlightedPriority());
}

// Clicks and choose() both end here. The menu does not close itself; what follows a choice is up
// to the callback.
void PriorityTriggerMenu::select(TaskPriority priority) {
    selectionFeedback();
    if (m_onSelected)
        m_onSelected(priority);
}

void PriorityTriggerMenu::refreshRows() {
    // The cast relies on m_rows holding nothing but the TriggerRows added in the constructor.
    for (int i = 0; i < m_rows.size(); ++i)
        static_cast<TriggerRow*>(m_rows[i])->setHighlighted(i == m_highlighted);
}

// ---- chips -----------------------------------------------------------------------------------------------

PriorityChip::PriorityChip(TaskPriority priority, QWidget* parent)
    : QWidget(parent) {
    // A fixed policy makes the size hint binding in a layout, so the chip can shrink to nothing
    // when there is no priority.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setPriority(priority);
}

void PriorityChip::setPriority(TaskPriority priority) {
    m_priority = priority;
    setAccessibleName(priority == TaskPriority::none ? QString() : priorityAccessibleName(priority));
    // The size hint switches between 0 and 8 pixels with the priority, so the layout must be told;
    // update() alone would only repaint at the old size.
    updateGeometry();
    update();
}

QSize PriorityChip::sizeHint() const {
    return m_priority == TaskPriority::none ? QSize(0, 0) : QSize(8, 8);
}

void PriorityChip::paintEvent(QPaintEvent*) {
    const auto color = priorityColor(m_priority);
    if (!color)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(*color);
    // Keep this circle in step with the 8 by 8 size hint, or it is cut off or leaves a gap.
    p.drawEllipse(QRectF(0, 0, 8, 8));
}

PriorityChipCompact::PriorityChipCompact(TaskPriority priority, QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setPriority(priority);
}

void PriorityChipCompact::setPriority(TaskPriority priority) {
    m_priority = priority;
    // No priority gives an empty accessible name, in line with a chip that shows nothing.
    setAccessibleName(priority == TaskPriority::none ? QString() : priorityAccessibleName(priority));
    updateGeometry();
    update();
}

// No priority takes no space; otherwise the hint equals the 14 pixel square the glyph is painted
// in.
QSize PriorityChipCompact::sizeHint() const {
    return m_priority == TaskPriority::none ? QSize(0, 0) : QSize(14, 14);
}

void PriorityChipCompact::paintEvent(QPaintEvent*) {
    // Uses priorityColor(), not the typed menu's colours, so high appears in accentColor here and
    // in warningRed there, though both draw the same glyph.
    const auto color = priorityColor(m_priority);
    if (!color)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    IconPainter::paint(p, QRectF(0, 0, 14, 14), glyph, 14, *color);
}

} // namespace korvella

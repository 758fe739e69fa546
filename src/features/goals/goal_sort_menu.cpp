/*
 * Draws the goal sort button and the popup it opens, and supplies the words and icons both show
 * for an option. The options become a flat list of entries with dividers between groups, and the
 * list widget makes one child per entry. A press on a line travels through the line's handler to
 * the popup callback, which closes the overlay and then tells the button's owner. The button does
 * not change its own current option on a choice; its owner does that through setCurrent. Button
 * and lines paint themselves, so their sizes and their painting must use the same measures.
 */
#include "features/goals/goal_sort_menu.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace korvella {

namespace {

constexpr char32_t kGoalSortGlyph = 0xE5D2;
constexpr char32_t kGoalSortChevronGlyph = 0xE353;
constexpr char32_t kGoalSortCheckGlyph = 0xE156;
// Options of one group must stay next to each other: goalSortMenuEntries puts a divider wherever
// neighbours differ in group, so a split group would be cut by extra dividers.
constexpr GoalSortOption kGoalSortMenuOrder[] = {
    GoalSortOption::manual,           GoalSortOption::progress,       GoalSortOption::progressAsc,
    GoalSortOption::targetDate,       GoalSortOption::targetDateDesc, GoalSortOption::alphabetical,
    GoalSortOption::alphabeticalDesc, GoalSortOption::dateCreated,    GoalSortOption::dateCreatedAsc,
};

TextStyle goalSortFaceStyle() {
    return TextStyle::make(12, 500, 0.5);
}

// The two options of one comparison share a group.
int goalSortGroup(GoalSortOption option) {
    // There is no default label, so a compiler's switch warning can point out an option added to
    // the enum but not placed here.
    switch (option) {
    case GoalSortOption::manual:
        return 0;
    case GoalSortOption::progress:
    case GoalSortOption::progressAsc:
        return 1;
    case GoalSortOption::targetDate:
    case GoalSortOption::targetDateDesc:
        return 2;
    case GoalSortOption::alphabetical:
    case GoalSortOption::alphabeticalDesc:
        return 3;
    case GoalSortOption::dateCreated:
    case GoalSortOption::dateCreatedAsc:
        return 4;
    }
    return 0;
}

// A 16 px gap with a hairline across it.
class GoalSortMenuDivider : public QWidget {
public:
    explicit GoalSortMenuDivider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // One pixel high from 7.5 to 8.5, so its middle lies at 8, half of the fixed height.
        p.fillRect(QRectF(0, 7.5, width(), 1), AppColors::of(this).border);
    }
};

// One option of the popup, 48 px high.
class GoalSortMenuLine : public PressableControl {
public:
    GoalSortMenuLine(GoalSortMenuEntry entry, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_entry(std::move(entry)) {
        setFixedHeight(48);
        // The texts are painted rather than held in child labels, so a screen reader gets them
        // from here, for example "Name, A to Z".
        setAccessibleName(m_entry.label + QStringLiteral(", ") + m_entry.description);
        setCursor(Qt::PointingHandCursor);
    }
    const GoalSortMenuEntry& entry() const { return m_entry; }
    void press() { activate(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        // The highlight is 4 px short of the line at top and bottom, 40 px of the 48, which leaves
        // 8 px between the boxes of neighbouring lines.
        const QRectF box = QRectF(rect()).adjusted(0, 4, 0, -4);
        if (hovered() || keyboardFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.textPrimary, 0.05));
            p.drawRoundedRect(box, 8, 8);
        }
        const QColor ink = m_entry.current ? accentColor : colors.textPrimary;
        // The option is tested before it is dereferenced because the entry type allows none. The
        // icon flips only when it is a mirrored one and the layout runs right to left.
        IconPainter::paint(p, QRectF(12, box.center().y() - 10, 20, 20), m_entry.glyph, 20,
                           m_entry.current ? accentColor : colors.textSecondary,
                           m_entry.option && goalSortIconMirrored(*m_entry.option) && isRightToLeft());
        const double textLeft = 12 + 20 + 12;
        // The current line gives up room for its check mark: 12 margin, 18 mark and 8 gap. In the
        // 240 px popup a line is 224 px wide after the 8 px margins, so its text runs from 44 to
        // 186, against 44 to 212 on the other lines.
        const double textRight = width() - (m_entry.current ? 12 + 18 + 8 : 12);
        p.setFont(TextStyle::make(14, m_entry.current ? 600 : 400, 0.25).font());
        p.setPen(ink);
        // The label takes 20 px and the description the 16 px right below it: 6 to 26 and 26 to
        // 42, inside the box that spans 4 to 44.
        p.drawText(QRectF(textLeft, box.top() + 2, textRight - textLeft, 20), Qt::AlignVCenter | Qt::AlignLeft,
                   m_entry.label);
        p.setFont(TextStyle::make(11, 500).font());
        p.setPen(colors.textSecondary);
        p.drawText(QRectF(textLeft, box.top() + 22, textRight - textLeft, 16), Qt::AlignVCenter | Qt::AlignLeft,
                   m_entry.description);
        if (m_entry.current)
            IconPainter::paint(p, QRectF(width() - 12 - 18, box.center().y() - 9, 18, 18), kGoalSortCheckGlyph, 18,
                               accentColor);
        if (keyboardFocus())
            paintFocusRing(p, box, 8);
    }

private:
    GoalSortMenuEntry m_entry;
};

} // namespace

QString goalSortLabel(GoalSortOption option) {
    switch (option) {
    case GoalSortOption::manual:
        return QStringLiteral("Manual");
    case GoalSortOption::progress:
    case GoalSortOption::progressAsc:
        return QStringLiteral("Progress");
    case GoalSortOption::targetDate:
    case GoalSortOption::targetDateDesc:
        return QStringLiteral("Target Date");
    case GoalSortOption::alphabetical:
    case GoalSortOption::alphabeticalDesc:
        return QStringLiteral("Name");
    case GoalSortOption::dateCreated:
    case GoalSortOption::dateCreatedAsc:
        return QStringLiteral("Created");
    }
    return {};
}

QString goalSortDescription(GoalSortOption option) {
    switch (option) {
    case GoalSortOption::manual:
        return QStringLiteral("Custom order");
    case GoalSortOption::progress:
        return QStringLiteral("Most progress");
    case GoalSortOption::progressAsc:
        return QStringLiteral("Least progress");
    case GoalSortOption::targetDate:
        return QStringLiteral("Earliest first");
    case GoalSortOption::targetDateDesc:
        return QStringLiteral("Latest first");
    case GoalSortOption::alphabetical:
        return QStringLiteral("A to Z");
    case GoalSortOption::alphabeticalDesc:
        return QStringLiteral("Z to A");
    case GoalSortOption::dateCreated:
        return QStringLiteral("Newest first");
    case GoalSortOption::dateCreatedAsc:
        return QStringLiteral("Oldest first");
    }
    return {};
}

char32_t goalSortIcon(GoalSortOption option) {
    // The icon follows the group, so both directions of a comparison share one and the description
    // tells them apart. The default branch serves group 4.
    switch (goalSortGroup(option)) {
    case 0:
        return 0xE207;
    case 1:
        return 0xE67F;
    case 2:
        return 0xE23E;
    case 3:
        return 0xE5D3;
    default:
        return 0xE050;
    }
}

bool goalSortIconMirrored(GoalSortOption option) {
    return goalSortGroup(option) == 1;
}

QList<GoalSortMenuEntry> goalSortMenuEntries(GoalSortOption current) {
    QList<GoalSortMenuEntry> out;
    // Empty until the first option is added, so no divider opens the list. The nine options fall
    // into five groups, which gives four dividers and 13 entries.
    std::optional<int> group;
    for (GoalSortOption option : kGoalSortMenuOrder) {
        if (group && *group != goalSortGroup(option))
            out << GoalSortMenuEntry{};
        group = goalSortGroup(option);
        out << GoalSortMenuEntry{.option = option,
                                 .label = goalSortLabel(option),
                                 .description = goalSortDescription(option),
                                 .glyph = goalSortIcon(option),
                                 .current = option == current};
    }
    return out;
}

// ---- GoalSortMenuList ------------------------------------------------------------------------------------

GoalSortMenuList::GoalSortMenuList(GoalSortOption current, std::function<void(GoalSortOption)> onChosen,
                                   QWidget* parent)
    : QWidget(parent)
    , m_entries(goalSortMenuEntries(current)) {
    setObjectName(QStringLiteral("goalSortMenu"));
    setFixedWidth(240);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    // Held once and shared by the handlers of the option lines, so the callback is not copied for
    // each line and lives as long as one of them does.
    auto chosen = std::make_shared<std::function<void(GoalSortOption)>>(std::move(onChosen));
    for (const GoalSortMenuEntry& entry : m_entries) {
        // A divider must be handled before the code below, which reads the option without a check.
        if (!entry.option) {
            column->addWidget(new GoalSortMenuDivider(this));
            continue;
        }
        column->addWidget(new GoalSortMenuLine(
            entry,
            [chosen, option = *entry.option] {
                selectionFeedback();
                // An empty callback is allowed; calling an empty std::function would throw.
                if (*chosen)
                    (*chosen)(option);
            },
            this));
    }
}

bool GoalSortMenuList::choose(GoalSortOption option) {
    for (auto* line : findChildren<GoalSortMenuLine*>())
        if (line->entry().option == option) {
            // Goes through the line's own activation, so feedback and callback run by the same
            // handler as for a real press.
            line->press();
            return true;
        }
    return false;
}

// ---- GoalSortMenu ----------------------------------------------------------------------------------------

GoalSortMenu::GoalSortMenu(GoalSortOption current, std::function<void(GoalSortOption)> onChosen, QWidget* parent)
    : PressableControl({}, parent)
    , m_current(current)
    , m_onChosen(std::move(onChosen)) {
    setObjectName(QStringLiteral("goalSortButton"));
    setAccessibleName(QStringLiteral("Sort goals"));
    setToolTip(QStringLiteral("Sort goals"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    // The base class was constructed with an empty handler; the real one needs this object and is
    // set once its members exist.
    setOnPressed([this] { open(); });
}

QString GoalSortMenu::faceText() const {
    return tinted() ? goalSortLabel(m_current) : QStringLiteral("Sort");
}

void GoalSortMenu::setCurrent(GoalSortOption option) {
    if (option == m_current)
        return;
    m_current = option;
    // The face text changes with the option and so does the width; without a new fixed size the
    // button would keep the width of the old label.
    setFixedSize(sizeHint());
    update();
}

QSize GoalSortMenu::sizeHint() const {
    const double text = QFontMetricsF(goalSortFaceStyle().font()).horizontalAdvance(faceText());
    // Left to right: padding 12, icon 18, gap 6, text, gap 2, chevron 16, padding 12. That is 66
    // plus the text, rounded up so the last pixel is not cut: a text of 24.3 gives 91. paintEvent
    // walks the same steps, so change both together.
    return {int(std::ceil(12 + 18 + 6 + text + 2 + 16 + 12)), 6 + 18 + 6};
}

Overlay* GoalSortMenu::open() {
    // The list's callback needs the overlay, but the overlay exists only after showPopup has taken
    // the list. Both sides therefore share this holder, which is filled below; its QPointer turns
    // null if the overlay is destroyed first.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    // The popup can outlive this button: a choice reaches only a button still there.
    QPointer<GoalSortMenu> self = this;
    auto* list = new GoalSortMenuList(m_current, [overlay, self](GoalSortOption option) {
        // The popup is closed before the owner hears of the choice, with the option's number as
        // its result.
        if (*overlay)
            (*overlay)->close(int(option));
        if (self && self->m_onChosen)
            self->m_onChosen(option);
    });
    *overlay = OverlayHost::of(this)->showPopup(list, this);
    return *overlay;
}

void GoalSortMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The half pixel inset centres the 1 px border on pixel middles, so it is drawn crisp and
    // stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor ink = tinted() ? accentColor : colors.textSecondary;
    if (tinted()) {
        p.setPen(QPen(withOpacity(accentColor, 0.3), 1));
        p.setBrush(withOpacity(accentColor, 0.1));
        p.drawRoundedRect(box, 8, 8);
    } else if (hovered() || pressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textSecondary, pressed() ? 0.16 : 0.08));
        p.drawRoundedRect(box, 8, 8);
    }
    const double midY = height() / 2.0;
    double x = 12;
    IconPainter::paint(p, QRectF(x, midY - 9, 18, 18), kGoalSortGlyph, 18, ink, isRightToLeft());
    x += 18 + 6;
    const QFont font = goalSortFaceStyle().font();
    const double text = QFontMetricsF(font).horizontalAdvance(faceText());
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(x, 0, text + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, faceText());
    x += text + 2;
    IconPainter::paint(p, QRectF(x, midY - 8, 16, 16), kGoalSortChevronGlyph, 16, ink);
    if (keyboardFocus())
        paintFocusRing(p, box, 8);
}

} // namespace korvella

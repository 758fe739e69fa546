/*
 * Builds a popup list of the active goals under a fixed heading, with a first row for no goal, and
 * reports the choice to a callback. A row's tap runs the closure goalPickerRows made for it, which
 * passes the id to the panel's callback; showGoalPicker closes the overlay with that id, and the
 * overlay's finished signal turns it into the caller's answer. The panel fixes its size at
 * construction from the rows it was given, so it does not follow later changes of the goal list.
 */
#include "features/goals/goal_picker.h"

#include "core/state/provider_container.h"
#include "features/goals/goal_progress.h"
#include "features/goals/goal_providers.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>
#include <memory>

namespace korvella {

namespace {

constexpr char32_t kGoalGlyph = 0xF07B;
constexpr char32_t kCloseGlyph = 0xE16A;
constexpr char32_t kCheckGlyph = 0xE156;
// Top margin, close button and bottom margin of the header, 54 in all; the margins and button size
// in the panel's constructor have to agree with it.
constexpr int kGoalPickerHeaderHeight = 14 + 32 + 8;

TextStyle goalPickerLabelStyle(bool selected) {
    return TextStyle::make(14, selected ? 500 : 400, 0.25);
}

// "Goal" beside its icon, painted from the theme.
class GoalPickerHeading : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {120, 32}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        IconPainter::paint(p, QRectF(0, (height() - 18) / 2.0, 18, 18), kGoalGlyph, 18, accentColor);
        p.setFont(TextStyle::make(16, 600, 0.15).font());
        p.setPen(AppColors::of(this).textPrimary);
        p.drawText(QRectF(26, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Goal"));
    }
};

// A hairline under the heading.
class GoalPickerDivider : public QWidget {
public:
    explicit GoalPickerDivider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(AppColors::of(this).border, 0.5));
    }
};

// The panel's own elevation: black at 15 %, as a surface raised by 8.
QList<BoxShadow> goalPickerShadow() {
    return {BoxShadow{QColor(0, 0, 0, 38), QPointF(0, 3), 8, 0}};
}

} // namespace

QList<GoalPickerRow> goalPickerRows(const QList<Goal>& goals, const std::optional<QString>& currentGoalId,
                                    const std::function<void(std::optional<QString>)>& onPicked) {
    // Each closure copies onPicked and its own id, so a row can be tapped after this function has
    // returned. Feedback is given even when no callback was passed.
    const auto pick = [onPicked](std::optional<QString> id) {
        return [onPicked, id] {
            selectionFeedback();
            if (onPicked)
                onPicked(id);
        };
    };
    QList<GoalPickerRow> rows;
    // Marked when there is no current id. With a current id that belongs to none of the goals, no
    // row is marked.
    rows.append(GoalPickerRow{QStringLiteral("No goal"), !currentGoalId, pick(std::nullopt), std::nullopt});
    for (const Goal& goal : goals)
        rows.append(
            GoalPickerRow{goal.title(), goal.id() == currentGoalId, pick(goal.id()), parseGoalColor(goal.color())});
    return rows;
}

// ---- GoalPickerRowView -----------------------------------------------------------------------------------

GoalPickerRowView::GoalPickerRowView(GoalPickerRow row, QWidget* parent)
    : PressableControl(row.onTap, parent)
    , m_row(std::move(row)) {
    setAccessibleName(m_row.label);
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleChecked(this, m_row.selected);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor GoalPickerRowView::rowColor() const {
    return m_row.color.value_or(accentColor);
}

QSize GoalPickerRowView::sizeHint() const {
    // Measured in the selected style for both states, so marking a row does not change its height.
    // A text height of 16.4 gives 36.4, rounded up to 37.
    const QFontMetricsF metrics(goalPickerLabelStyle(true).font());
    return {GoalPickerPanel::boxWidth, int(std::ceil(10 + metrics.height() + 10))};
}

QSize GoalPickerRowView::minimumSizeHint() const {
    // No minimum width: a narrow row shortens its label instead of forcing its parent wider.
    return {0, sizeHint().height()};
}

QRectF GoalPickerRowView::labelRect() const {
    // Margin, dot and gap take 32 on the left; the right side takes 12, or 36 with the check mark
    // and its gap. A row 300 wide leaves 256 for the label, 232 when selected, and a row too
    // narrow for either gives 0 rather than a negative width.
    const double left = 12 + 10 + 10;
    const double right = 12 + (m_row.selected ? 16 + 8 : 0);
    return QRectF(left, 0, std::max(0.0, width() - left - right), height());
}

QString GoalPickerRowView::shownLabel() const {
    return QFontMetricsF(goalPickerLabelStyle(m_row.selected).font())
        .elidedText(m_row.label, Qt::ElideRight, labelRect().width());
}

// The translucent fills go down first, selection and then interaction, so they add up on a
// selected row while the dot, label and check mark stay on top.
void GoalPickerRowView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QColor tint = rowColor();
    p.setPen(Qt::NoPen);
    if (m_row.selected) {
        p.setBrush(withOpacity(tint, 0.08));
        p.drawRect(rect());
    }
    if (pressed() || hovered() || keyboardFocus()) {
        p.setBrush(withOpacity(tint, pressed() ? 0.12 : 0.05));
        p.drawRect(rect());
    }
    const QRectF dot(12, height() / 2.0 - 5, 10, 10);
    if (m_row.color) {
        p.setBrush(withOpacity(*m_row.color, 0.8));
        p.drawEllipse(dot);
    } else {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colors.border, 1));
        // A pen of 1 straddles its path, so pulling the path in by half keeps the ring within the
        // same 10 by 10 as a filled dot.
        p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    p.setFont(goalPickerLabelStyle(m_row.selected).font());
    p.setPen(m_row.selected ? tint : colors.textPrimary);
    p.drawText(labelRect(), Qt::AlignVCenter | Qt::AlignLeft, shownLabel());
    if (m_row.selected)
        IconPainter::paint(p, QRectF(width() - 12 - 16, 0, 16, height()), kCheckGlyph, 16, tint);
}

// ---- GoalPickerPanel -------------------------------------------------------------------------------------

GoalPickerPanel::GoalPickerPanel(QList<Goal> goals, std::optional<QString> currentGoalId,
                                 std::function<void(std::optional<QString>)> onPicked, std::function<void()> onClose,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("goalPickerPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);
    outer->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("goalPickerHeader"));
    m_header->setFixedHeight(kGoalPickerHeaderHeight);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(16, 14, 8, 8);
    header->setSpacing(8);
    header->addWidget(new GoalPickerHeading(m_header), 1);
    auto* close = new IconButton(
        kCloseGlyph, 20, QSize(32, 32), QStringLiteral("Close"),
        [onClose = std::move(onClose)] {
            if (onClose)
                onClose();
        },
        m_header);
    close->setToolTip(QStringLiteral("Close"));
    header->addWidget(close);
    outer->addWidget(m_header);
    outer->addWidget(new GoalPickerDivider(this));

    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("goalPickerRows"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 8, 0, 8);
    rows->setSpacing(0);
    for (GoalPickerRow& row : goalPickerRows(goals, currentGoalId, onPicked)) {
        auto* view = new GoalPickerRowView(std::move(row), list);
        m_rows << view;
        rows->addWidget(view);
    }
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(list);
    m_scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    // The rows take what they need, up to the box's limit; past it they scroll under the fixed header.
    const int room = boxMaxHeight - kGoalPickerHeaderHeight - 1;
    // Takes the smaller of the rows' height and the room left after the header's 54 and the
    // divider's 1. Were the limit 400, the room would be 345: rows of 180 get 180, rows of 600 get
    // 345 and scroll.
    m_scroll->setFixedHeight(std::min(list->sizeHint().height(), room));
    outer->addWidget(m_scroll);
    // Comes last because sizeHint() reads the height just fixed on the scroll area.
    setFixedSize(sizeHint());
}

QSize GoalPickerPanel::sizeHint() const {
    return {boxWidth + 2 * shadowMargin, kGoalPickerHeaderHeight + 1 + m_scroll->height() + 2 * shadowMargin};
}

QRect GoalPickerPanel::boxRect() const {
    return rect().adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void GoalPickerPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box(boxRect());
    ShadowPainter::paint(p, box, 12, goalPickerShadow());
    p.setPen(Qt::NoPen);
    p.setBrush(colors.surface);
    p.drawRoundedRect(box, 12, 12);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colors.border, 0.5));
    // The inset is half of the 0.5 pen, so the border stays inside the box.
    p.drawRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
}

QStringList GoalPickerPanel::rowLabels() const {
    QStringList out;
    for (const GoalPickerRowView* row : m_rows)
        out << row->row().label;
    return out;
}

QString GoalPickerPanel::markedLabel() const {
    for (const GoalPickerRowView* row : m_rows)
        if (row->row().selected)
            return row->row().label;
    return {};
}

// Goes by the shown text, so of two goals with the same title the upper one is chosen. A match
// returns true even when the row has no action.
bool GoalPickerPanel::choose(const QString& label) {
    for (GoalPickerRowView* row : m_rows) {
        if (row->row().label == label) {
            if (row->row().onTap)
                row->row().onTap();
            return true;
        }
    }
    return false;
}

Overlay* showGoalPicker(QWidget* anchor, ProviderContainer& container, std::optional<QString> currentGoalId,
                        std::function<void(std::optional<std::optional<QString>>)> done,
                        std::optional<QPoint> windowPoint) {
    // Without an anchor nothing opens, and `done` is not called.
    if (!anchor)
        return nullptr;
    // The panel's callbacks need the overlay, yet the panel has to exist before the overlay can be
    // opened. This shared slot is filled once it is open, and its QPointer turns null if the
    // overlay is destroyed.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    // Goal ids are never empty, so the empty text stands for "No goal" in the overlay's result.
    auto* panel = new GoalPickerPanel(
        container.read(activeGoalsProvider), std::move(currentGoalId),
        [overlay](std::optional<QString> id) {
            if (*overlay)
                (*overlay)->close(QVariant::fromValue(id.value_or(QString())));
        },
        [overlay] {
            if (*overlay)
                (*overlay)->dismiss();
        });
    OverlayHost* host = OverlayHost::of(anchor);
    // The panel draws its own surface, border and shadow; the popup around it draws nothing.
    OverlayOptions options = OverlayHost::popupDefaults();
    options.decorated = false;
    // The popup's outer corner belongs to the shadow. Moving it back by the margin puts the
    // visible box at the requested point: for (200, 100) and a margin of 20, the popup would start
    // at (180, 80).
    const QPoint shadowRoom(GoalPickerPanel::shadowMargin, GoalPickerPanel::shadowMargin);
    Overlay* opened = windowPoint ? host->showPopup(panel, *windowPoint - shadowRoom, options)
                                  : host->showPopup(panel, anchor, options);
    *overlay = opened;
    // The anchor is the connection's context, so `done` is not called once the anchor has been
    // destroyed.
    QObject::connect(opened, &Overlay::finished, anchor,
                     [done = std::move(done)](const QVariant& result, bool dismissed) {
                         if (!done)
                             return;
                         if (dismissed || !result.isValid()) {
                             done(std::nullopt);
                             return;
                         }
                         // std::in_place makes the outer optional hold an empty inner one, which
                         // means "No goal"; the outer none passed above means nothing was chosen.
                         // A non-empty id then fills the inner one.
                         std::optional<std::optional<QString>> choice{std::in_place};
                         if (const QString id = result.toString(); !id.isEmpty())
                             *choice = id;
                         done(std::move(choice));
                     });
    return opened;
}

} // namespace korvella

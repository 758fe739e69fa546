/*
 * Turns the current note filter, the note counts and the area tree into a scrolling row of chips,
 * and turns chip taps back into filter changes. Provider changes schedule one deferred rebuild,
 * which reads all inputs afresh, computes the tab list with a pure function and replaces the chips
 * only if that list differs. A tap writes the filter provider, whose notification leads to the
 * next rebuild, so the chips do not update their own selection. The strip owns the scroll offset,
 * measured from the leading edge so that both layout directions share one range.
 */
#include "features/notes/note_filter_tabs.h"

#include "core/state/provider_container.h"
#include "features/projects/project_providers.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/hooks/filter_editor_hooks.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kInboxTabGlyph = 0xF126;
constexpr char32_t kFiltersTabGlyph = 0xE683;
constexpr char32_t kCloseTabGlyph = 0xE16A;
constexpr int kChipHeight = 32;
constexpr double kChipPadding = 12;
constexpr double kChipIconSize = 16;
constexpr double kChipDotSize = 8;
constexpr double kChipGap = 6;
constexpr int kTabsActiveDot = 6;
constexpr int kTabsInsetLeft = 20;
constexpr int kTabsInsetRight = 20;
constexpr int kTabsInsetTop = 4;
constexpr int kTabsInsetBottom = 8;

// The name travels with the id so the filter can be labelled, but noteFilterTabs compares only
// type and id for selection, so a renamed area stays selected.
NoteFilter filterOf(NoteFilterType type, std::optional<QString> id = std::nullopt,
                    std::optional<QString> name = std::nullopt) {
    NoteFilter f;
    f.type = type;
    f.id = std::move(id);
    f.name = std::move(name);
    return f;
}

// Measuring and painting both take their font from here; a different weight in either place would
// make the text outgrow its chip or leave a gap.
TextStyle chipTextStyle(bool heavy) {
    return TextStyle::make(13, heavy ? 600 : 500);
}

} // namespace

QList<NoteFilterTab> noteFilterTabs(const NoteFilterTabsInput& input) {
    const NoteFilter& current = input.filter;
    QList<NoteFilterTab> tabs;
    tabs << NoteFilterTab{.kind = NoteFilterTabKind::all,
                          .label = QStringLiteral("All"),
                          .selected = current.type == NoteFilterType::all,
                          .target = filterOf(NoteFilterType::all)};
    // The chip depends on the count alone. With an empty inbox it is missing even while the inbox
    // filter is active, and then no chip is selected.
    if (input.inboxCount > 0)
        tabs << NoteFilterTab{.kind = NoteFilterTabKind::inbox,
                              .label = QStringLiteral("Inbox"),
                              .selected = current.type == NoteFilterType::inbox,
                              .count = int(input.inboxCount),
                              .icon = kInboxTabGlyph,
                              .target = filterOf(NoteFilterType::inbox)};
    const auto isCurrent = [&current](NoteFilterType type, const QString& id) {
        return current.type == type && current.id == id;
    };
    if (input.areas) {
        for (const AreaWithProjects& area : *input.areas) {
            const int areaCount = input.areaCounts.value(area.id(), 0);
            // An area without notes of its own loses its chip, but its projects are still examined
            // below: counts of 0 for the area and 3 for a project give just the project's chip.
            if (areaCount > 0)
                tabs << NoteFilterTab{.kind = NoteFilterTabKind::area,
                                      .label = area.name(),
                                      .selected = isCurrent(NoteFilterType::area, area.id()),
                                      .count = areaCount,
                                      .bold = true,
                                      .color = area.color(),
                                      .target = filterOf(NoteFilterType::area, area.id(), area.name())};
            for (const ProjectWithSubprojects& project : area.projects()) {
                const int projectCount = input.projectCounts.value(project.id(), 0);
                if (projectCount <= 0)
                    continue;
                tabs << NoteFilterTab{.kind = NoteFilterTabKind::project,
                                      .label = project.name(),
                                      .selected = isCurrent(NoteFilterType::project, project.id()),
                                      .count = projectCount,
                                      .color = project.color() ? project.color() : area.color(),
                                      .target = filterOf(NoteFilterType::project, project.id(), project.name())};
            }
        }
    }
    // This chip has no target because it stands for the filter already in force: tapping its body
    // changes nothing, and the cross clears it. The label falls back from the described criteria
    // to the filter's name and then to "Custom".
    if (current.type == NoteFilterType::custom) {
        QString label = input.customLabel;
        if (label.isEmpty())
            label = current.name.value_or(QString());
        if (label.isEmpty())
            label = QStringLiteral("Custom");
        tabs << NoteFilterTab{.kind = NoteFilterTabKind::custom, .label = label, .selected = true, .closable = true};
    }
    if (input.showFilters)
        tabs << NoteFilterTab{
            .kind = NoteFilterTabKind::filters, .label = QStringLiteral("Filters"), .icon = kFiltersTabGlyph};
    return tabs;
}

// ---- NoteFilterChip --------------------------------------------------------------------------------------

NoteFilterChip::NoteFilterChip(NoteFilterTab tab, std::function<void()> onTap, std::function<void()> onClose,
                               QWidget* parent)
    : PressableControl({}, parent)
    , m_tab(std::move(tab))
    , m_onTap(std::move(onTap))
    , m_onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("noteFilterChip"));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    // The size is fixed once from the tab given here, so a changed label, count or selection needs
    // a new chip, which is what NoteFilterTabs::rebuild makes.
    setFixedSize(sizeHint());
}

QString NoteFilterChip::text() const {
    return m_tab.count ? m_tab.label + QStringLiteral(" (%1)").arg(*m_tab.count) : m_tab.label;
}

QRectF NoteFilterChip::closeRect() const {
    if (!m_tab.closable)
        return {};
    // The target is 24 px, 4 px larger than the 16 px icon on each side. In a chip 120 wide it
    // starts at 120 - 12 - 24 + 4 = 88, so the centred icon covers 92 to 108 and ends exactly at
    // the padding. Right to left it starts at 8 instead.
    const double size = kChipIconSize + 8;
    const double x = isRightToLeft() ? kChipPadding - 4 : width() - kChipPadding - size + 4;
    return {x, (height() - size) / 2, size, size};
}

void NoteFilterChip::tap() {
    activateAt(mapToGlobal(QRectF(rect()).center().toPoint()));
}

void NoteFilterChip::tapClose() {
    activateAt(mapToGlobal(closeRect().center().toPoint()));
}

void NoteFilterChip::activateAt(QPoint globalPos) {
    if (m_tab.closable && closeRect().contains(mapFromGlobal(globalPos))) {
        // The return stands outside the handler check, so a press on the cross never counts as a
        // tap on the chip, even without a close handler.
        if (m_onClose)
            m_onClose();
        return;
    }
    if (m_onTap)
        m_onTap();
}

QSize NoteFilterChip::sizeHint() const {
    const bool heavy = m_tab.selected || m_tab.bold;
    double w = 2 * kChipPadding + QFontMetricsF(chipTextStyle(heavy).font()).horizontalAdvance(text());
    // Colour takes precedence over the icon, as in paintEvent; the two must reserve and draw the
    // same parts. A closable chip with a dot needs 24 + text + 14 + 22 px, rounded up.
    if (m_tab.color)
        w += kChipDotSize + kChipGap;
    else if (m_tab.icon)
        w += kChipIconSize + kChipGap;
    if (m_tab.closable)
        w += kChipIconSize + kChipGap;
    return {int(std::ceil(w)), kChipHeight};
}

void NoteFilterChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The half-pixel inset centres the 1 px outline on pixels, so it stays sharp and is not
    // clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    if (m_tab.selected) {
        p.setPen(QPen(withOpacity(accentColor, 0.45), 1));
        p.setBrush(withOpacity(accentColor, 0.12));
    } else {
        p.setPen(QPen(colors.border, 1));
        p.setBrush(hovered() || pressed() ? withOpacity(colors.textPrimary, pressed() ? 0.08 : 0.04)
                                          : QColor(Qt::transparent));
    }
    p.drawRoundedRect(box, radius, radius);

    const bool rtl = isRightToLeft();
    const bool heavy = m_tab.selected || m_tab.bold;
    const QColor ink = m_tab.selected ? accentColor : (m_tab.bold ? colors.textPrimary : colors.textSecondary);
    double x = kChipPadding;
    // Hands out slots from the leading edge and moves on by the slot and a gap: the dot takes 12
    // to 20 and the text starts at 26. In a right-to-left layout the same slot is mirrored, so the
    // calls below keep one order for both directions.
    const auto place = [&](double w) {
        const QRectF r(rtl ? width() - x - w : x, 0, w, height());
        x += w + kChipGap;
        return r;
    };
    if (m_tab.color) {
        const QRectF r = place(kChipDotSize);
        p.setPen(Qt::NoPen);
        p.setBrush(NoteFilterTabs::parseColor(m_tab.color));
        p.drawEllipse(QRectF(r.x(), r.center().y() - kChipDotSize / 2, kChipDotSize, kChipDotSize));
    } else if (m_tab.icon) {
        IconPainter::paint(p, place(kChipIconSize), m_tab.icon, kChipIconSize, ink);
    }
    const double textWidth = QFontMetricsF(chipTextStyle(heavy).font()).horizontalAdvance(text());
    p.setFont(chipTextStyle(heavy).font());
    p.setPen(ink);
    p.drawText(place(std::ceil(textWidth)), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text());
    if (m_tab.closable)
        IconPainter::paint(p, closeRect(), kCloseTabGlyph, kChipIconSize, accentColor);
    if (keyboardFocus())
        paintFocusRing(p, box, radius);
}

// ---- NoteFilterTabStrip ----------------------------------------------------------------------------------

// The scrolling row of chips: a horizontal wheel or trackpad swipe moves it, a vertical one goes on to the list,
// and a chip taking the keyboard focus is scrolled into view.
class NoteFilterTabStrip : public QWidget {
public:
    explicit NoteFilterTabStrip(QWidget* parent)
        : QWidget(parent)
        , m_row(new QWidget(this)) {
        setFocusPolicy(Qt::NoFocus);
    }
    QWidget* row() const { return m_row; }
    double offset() const { return m_offset; }
    int contentWidth() const { return m_row->width(); }
    void scrollBy(double dx) { setOffset(m_offset + dx); }
    // Places the chips after a change: each at its hint, `spacing` apart.
    void arrange(const QList<NoteFilterChip*>& chips) {
        // `x` counts from the leading edge, and the right-to-left branch mirrors it, which puts
        // the first chip at the row's right end.
        int x = 0;
        const bool rtl = isRightToLeft();
        int total = 0;
        for (NoteFilterChip* chip : chips)
            total += chip->width() + (total > 0 ? NoteFilterTabs::spacing : 0);
        m_row->resize(std::max(total, 0), height());
        for (NoteFilterChip* chip : chips) {
            chip->move(rtl ? total - x - chip->width() : x, (height() - chip->height()) / 2);
            // A child created after its parent became visible stays hidden until it is shown.
            chip->show();
            x += chip->width() + NoteFilterTabs::spacing;
        }
        // The content may have become narrower than the old offset allows, so the same offset is
        // set again to be clamped.
        setOffset(m_offset);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        m_row->resize(m_row->width(), height());
        setOffset(m_offset);
    }
    void wheelEvent(QWheelEvent* event) override {
        const QPoint pixels = event->pixelDelta();
        const QPoint angle = event->angleDelta();
        // Pixel deltas from a trackpad are used as they come; otherwise the wheel angle is halved,
        // so a usual notch of 120 moves 60 px.
        const int dx = !pixels.isNull() ? pixels.x() : angle.x() / 2;
        const int dy = !pixels.isNull() ? pixels.y() : angle.y();
        const double before = m_offset;
        if (std::abs(dx) > std::abs(dy))
            scrollBy(isRightToLeft() ? dx : -dx);
        else if (event->modifiers() & Qt::ShiftModifier)
            scrollBy(-dy / 2.0);
        // A mostly horizontal swipe is consumed even at the end of the row, so it does not leak to
        // the parent. A vertical one is ignored unless Shift made it move the row.
        if (m_offset != before || std::abs(dx) > std::abs(dy))
            event->accept();
        else
            event->ignore();
    }

public:
    // Scrolls the least distance that shows `child`.
    void childFocused(QWidget* child) {
        const QRect r = child->geometry();
        // The chip's geometry is relative to the row, so the row's position is added to compare it
        // with the visible width. In a 300 px strip, a 60 px chip at 280 overshoots by 40 and
        // scrolls by just that. Right to left, a growing offset moves the row to the right, so
        // both signs flip.
        const double left = r.left() + m_rowX;
        if (left < 0)
            scrollBy(isRightToLeft() ? -left : left);
        else if (left + r.width() > width())
            scrollBy(isRightToLeft() ? -(left + r.width() - width()) : left + r.width() - width());
    }

private:
    void setOffset(double offset) {
        // Offset 0 shows the leading end. With a 500 px row in a 300 px strip the range is 0 to
        // 200: left to right the row goes from 0 to -200, right to left from -200 to 0. A row that
        // fits has only offset 0.
        const double most = std::max(0, m_row->width() - width());
        m_offset = std::clamp(offset, 0.0, most);
        m_rowX = isRightToLeft() ? int(std::lround(width() - m_row->width() + m_offset)) : int(-std::lround(m_offset));
        if (isRightToLeft() && m_row->width() < width())
            m_rowX = width() - m_row->width();
        m_row->move(m_rowX, 0);
    }

    QWidget* m_row;
    double m_offset = 0;
    int m_rowX = 0;
};

// ---- NoteFilterTabs --------------------------------------------------------------------------------------

QColor NoteFilterTabs::parseColor(const std::optional<QString>& text) {
    // Missing and unparsable colours both become the accent colour, so a dot can always be drawn.
    return parseRgbHexColor(text).value_or(accentColor);
}

NoteFilterTabs::NoteFilterTabs(ProviderContainer& container, std::function<void()> onFilters, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_onFilters(std::move(onFilters))
    , m_strip(new NoteFilterTabStrip(this)) {
    setObjectName(QStringLiteral("noteFilterTabs"));
    setAccessibleName(QStringLiteral("Note filters"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QPointer<NoteFilterTabs> self(this);
    // One generic callback serves providers of different value types: it ignores the value it
    // gets, as rebuild reads everything itself.
    const auto changed = [self](const auto&) {
        if (self)
            self->scheduleRebuild();
    };
    m_watches.push_back(container.listen(noteFilterProvider, changed));
    m_watches.push_back(container.listen(inboxNotesProvider, changed));
    m_watches.push_back(container.listen(areaNoteCountsProvider, changed));
    m_watches.push_back(container.listen(projectNoteCountsProvider, changed));
    m_watches.push_back(container.listen(areasWithProjectsProvider, changed));
    // Called directly rather than scheduled, so the chips exist when the constructor returns;
    // resizeEvent places them again once the real width is known.
    rebuild();
    connect(qApp, &QApplication::focusChanged, this, [self](QWidget*, QWidget* now) {
        if (self && now && now->parentWidget() == self->m_strip->row())
            self->m_strip->childFocused(now);
    });
}

NoteFilterTabs::~NoteFilterTabs() {
    // Ends the subscriptions before the rest of the widget is torn down, so no provider change
    // arrives halfway through.
    m_watches.clear();
}

QList<NoteFilterChip*> NoteFilterTabs::chips() const {
    // Children come in creation order, which is the tab order; resizeEvent relies on that to lay
    // them out again.
    return m_strip->row()->findChildren<NoteFilterChip*>(QString(), Qt::FindDirectChildrenOnly);
}

NoteFilterChip* NoteFilterTabs::chip(NoteFilterTabKind kind, const QString& label) const {
    for (NoteFilterChip* c : chips())
        if (c->tab().kind == kind && (label.isEmpty() || c->tab().label == label))
            return c;
    return nullptr;
}

bool NoteFilterTabs::showsActiveDot() const {
    // Reads the provider rather than the built tabs, so the dot follows the filter even while a
    // rebuild is still waiting.
    return m_container.read(noteFilterProvider).type != NoteFilterType::all;
}

void NoteFilterTabs::scheduleRebuild() {
    // One tap can change several watched providers; the flag folds their notifications into one
    // rebuild. The delay also matters because rebuild deletes the chips, and the change may come
    // from a chip's own tap handler, which must return first.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change that arrives during it schedules another one
        // instead of being lost.
        m_rebuildPending = false;
        rebuild();
    });
}

void NoteFilterTabs::rebuild() {
    NoteFilterTabsInput input;
    input.filter = m_container.read(noteFilterProvider);
    input.inboxCount = m_container.read(inboxNotesProvider).size();
    const auto& areas = m_container.read(areasWithProjectsProvider);
    // Areas kept from an earlier load are used while a reload runs, even after an error. Once an
    // error has settled they are left out, and the area and project chips go with them.
    if (areas.hasValue() && !(areas.hasError() && !areas.isLoading()))
        input.areas = *areas.valuePtr();
    input.areaCounts = m_container.read(areaNoteCountsProvider);
    input.projectCounts = m_container.read(projectNoteCountsProvider);
    const std::shared_ptr<FilterEditorHooks> hooks = m_container.read(filterEditorHooksProvider);
    input.showFilters = hooks && hooks->showEditor;
    if (input.filter.type == NoteFilterType::custom && input.filter.criteria && hooks && hooks->describeCriteria)
        input.customLabel = hooks->describeCriteria(*input.filter.criteria);
    QList<NoteFilterTab> tabs = noteFilterTabs(input);
    // Keeping the chips when nothing changed preserves keyboard focus and avoids needless widget
    // work; the repaint is still needed for the active dot.
    if (tabs == m_tabs && !chips().isEmpty()) {
        update();
        return;
    }
    m_tabs = std::move(tabs);
    // Has to be read before the chips are deleted, because the focused widget may be one of them.
    const bool hadFocus = m_strip->row()->isAncestorOf(QApplication::focusWidget());
    // Immediate deletion also takes the chips out of the row, so a later chips() call finds only
    // the new ones.
    qDeleteAll(chips());
    QList<NoteFilterChip*> made;
    QPointer<NoteFilterTabs> self(this);
    for (const NoteFilterTab& tab : m_tabs) {
        auto* c = new NoteFilterChip(
            tab,
            [self, tab] {
                if (self)
                    self->onTab(tab);
            },
            [self] {
                if (!self)
                    return;
                selectionFeedback();
                self->m_container.read(noteFilterProvider.notifier()).setState(NoteFilter{});
            },
            m_strip->row());
        made << c;
    }
    m_strip->arrange(made);
    // Focus returns to the selected chip only if the row had it before, so a background change
    // does not steal it from another widget. When no chip is selected, focus is not restored.
    if (hadFocus)
        for (NoteFilterChip* c : made)
            if (c->tab().selected) {
                c->setFocus(Qt::OtherFocusReason);
                break;
            }
    update();
}

void NoteFilterTabs::onTab(const NoteFilterTab& tab) {
    selectionFeedback();
    // The filters chip opens the editor through the callback and leaves the current filter as it
    // is.
    if (tab.kind == NoteFilterTabKind::filters) {
        if (m_onFilters)
            m_onFilters();
        return;
    }
    if (tab.target)
        m_container.read(noteFilterProvider.notifier()).setState(*tab.target);
}

QSize NoteFilterTabs::sizeHint() const {
    // Comes to 240 by 44. The height is fixed by the size policy, while the width is only a
    // starting point, since the policy lets it expand.
    return {kTabsInsetLeft + kTabsInsetRight + 200, kTabsInsetTop + kChipHeight + kTabsInsetBottom};
}

void NoteFilterTabs::resizeEvent(QResizeEvent*) {
    // The 16 px for the dot stay reserved even when it is hidden, so the chips do not shift as it
    // appears. At a width of 400 the strip gets 400 - 40 - 16 = 344 px, starting at 20, or at 36
    // right to left.
    const int dotRoom = kTabsActiveDot + 10;
    const int w = std::max(0, width() - kTabsInsetLeft - kTabsInsetRight - dotRoom);
    const int x = isRightToLeft() ? kTabsInsetRight + dotRoom : kTabsInsetLeft;
    m_strip->setGeometry(x, kTabsInsetTop, w, kChipHeight);
    m_strip->arrange(chips());
}

void NoteFilterTabs::paintEvent(QPaintEvent*) {
    if (!showsActiveDot())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(accentColor);
    const QRect strip = m_strip->geometry();
    // Places the dot in the reserved room on the trailing side. For a strip from 20 to 363 the
    // centre is 363 + 10 - 3 = 370, so the dot covers 367 to 373.
    const double cx =
        isRightToLeft() ? strip.left() - 10 + kTabsActiveDot / 2.0 : strip.right() + 10 - kTabsActiveDot / 2.0;
    p.drawEllipse(QPointF(cx, strip.center().y() + 0.5), kTabsActiveDot / 2.0, kTabsActiveDot / 2.0);
}

} // namespace korvella

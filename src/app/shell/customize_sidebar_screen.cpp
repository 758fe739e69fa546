/*
 * Builds the page of switches that decide which optional items the sidebar lists. The constructor
 * creates one row per item from a fixed table of groups, and those rows stay for the page's
 * lifetime. A tap does not change the row directly: it asks the configuration notifier to toggle
 * the item, and the new configuration comes back through the watch to applyConfig(), which updates
 * the rows. A reset takes the same way back, so the rows follow the stored state whatever changed
 * it.
 */
#include "app/shell/customize_sidebar_screen.h"

#include "app/shell/sidebar_config.h"
#include "core/async/detached.h"
#include "core/state/watch.h"
#include "features/scheduling/schedule_controls.h"
#include "shared/components/text/wrapped_label.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace korvella {

namespace {

using SI = SidebarItem;

// The icon for an item that has no navigation destination; sidebarPageGlyph() falls back to it.
constexpr char32_t kSavedFiltersGlyph = 0xE280;

// The texts are string literals read as Latin-1 when the headings are made, so they have to stay
// within that character set.
struct SidebarPageGroup {
    const char* label;
    const char* description;
    QList<SidebarItem> items;
};

// The groups of the page, in order; `memories` is not offered here.
const QList<SidebarPageGroup>& sidebarPageGroups() {
    // Built on the first call and shared afterwards. The order of groups and of items inside them
    // is the order on the page, and an item left out here gets no row, so rowFor() returns null
    // for it.
    static const QList<SidebarPageGroup> groups{
        {"VIEWS",
         "Task views based on due dates",
         {SI::tomorrow, SI::next7Days, SI::calendar, SI::goals, SI::habits, SI::someday, SI::completed,
          SI::statistics}},
        {"ORGANIZATION", "Task organization and filtering", {SI::savedFilters}},
        {"CONTENT", "Notes and documents", {SI::notes}},
        {"CONNECTIONS", "People, organizations, and relationships", {SI::people, SI::organizations, SI::graph}},
    };
    return groups;
}

// Searches the navigation destinations for the one tied to this item, so the page shows the same
// icon as the sidebar. The first match wins, and a destination without a sidebar item matches
// nothing.
char32_t sidebarPageGlyph(SidebarItem item) {
    for (NavDestinationId id : navDestinations::all()) {
        if (navDestinations::of(id).sidebarItem == item)
            return navDestinations::of(id).icon;
    }
    return kSavedFiltersGlyph;
}

// A group's capital label with its description below it.
class SidebarGroupHeading : public QWidget {
public:
    SidebarGroupHeading(QString label, QString description)
        : m_label(std::move(label))
        , m_description(std::move(description)) {
        setObjectName(QStringLiteral("sidebarGroupHeading"));
        // The texts are painted rather than held in labels, so assistive technology learns them
        // from these two properties.
        setAccessibleName(m_label);
        setAccessibleDescription(m_description);
        setFixedHeight(50);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const AppColors& colors = AppColors::of(this);
        p.setFont(TextStyle::make(11, 700, 0.8).font());
        p.setPen(colors.textTertiary);
        // The label fills 14 to 30 and the description 31 to 47 of the fixed height of 50, which
        // leaves the larger gap above the heading and ties it to the rows below.
        p.drawText(QRectF(4, 14, width() - 8, 16), Qt::AlignLeft | Qt::AlignVCenter, m_label);
        const QFont small = TextStyle::make(12, 400).font();
        p.setFont(small);
        p.drawText(QRectF(4, 31, width() - 8, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(small).elidedText(m_description, Qt::ElideRight, width() - 8));
    }

private:
    QString m_label;
    QString m_description;
};

} // namespace

// The switch has no default branch, so a compiler that checks enum switches can point out a newly
// added item. A value outside the enum ends in an empty string.
QString CustomizeSidebarScreen::labelOf(SidebarItem item) {
    switch (item) {
    case SI::tomorrow:
        return QStringLiteral("Tomorrow");
    case SI::next7Days:
        return QStringLiteral("Next 7 Days");
    case SI::calendar:
        return QStringLiteral("Calendar");
    case SI::someday:
        return QStringLiteral("Someday");
    case SI::completed:
        return QStringLiteral("Completed");
    case SI::savedFilters:
        return QStringLiteral("Saved Filters");
    case SI::notes:
        return QStringLiteral("Notes");
    case SI::goals:
        return QStringLiteral("Goals");
    case SI::habits:
        return QStringLiteral("Habits");
    case SI::people:
        return QStringLiteral("People");
    case SI::organizations:
        return QStringLiteral("Organizations");
    case SI::graph:
        return QStringLiteral("Connections");
    case SI::statistics:
        return QStringLiteral("Statistics");
    case SI::memories:
        return QStringLiteral("Looking Back");
    }
    return {};
}

// Covers the same items as labelOf(); a new item needs a case in both, or its row would have an
// empty line.
QString CustomizeSidebarScreen::descriptionOf(SidebarItem item) {
    switch (item) {
    case SI::tomorrow:
        return QStringLiteral("Tasks due tomorrow");
    case SI::next7Days:
        return QStringLiteral("Tasks for the next week");
    case SI::calendar:
        return QStringLiteral("Calendar view of tasks");
    case SI::someday:
        return QStringLiteral("Tasks without due dates");
    case SI::completed:
        return QStringLiteral("Completed tasks");
    case SI::savedFilters:
        return QStringLiteral("Custom saved filters");
    case SI::notes:
        return QStringLiteral("Notes and documents");
    case SI::goals:
        return QStringLiteral("Track your goals");
    case SI::habits:
        return QStringLiteral("Build daily habits");
    case SI::people:
        return QStringLiteral("Contacts and mentions");
    case SI::organizations:
        return QStringLiteral("Companies and groups");
    case SI::graph:
        return QStringLiteral("Visual relationship map");
    case SI::statistics:
        return QStringLiteral("Analytics, growth & achievements");
    case SI::memories:
        return QStringLiteral("Notes & moments from this day in past years");
    }
    return {};
}

// The callback is copied, not moved, because the row's own press and the switch both call it. The
// switch's new value is ignored: either way the callback means "flip the stored value", and
// m_visible waits for setShown().
SidebarItemRow::SidebarItemRow(SidebarItem item, bool visible, std::function<void()> onToggle, QWidget* parent)
    : PressableControl(onToggle, parent)
    , m_item(item)
    , m_visible(visible)
    , m_switch(new ScheduleSwitch(
          CustomizeSidebarScreen::labelOf(item), [onToggle](bool) { onToggle(); }, this)) {
    setObjectName(QStringLiteral("sidebarItemRow_") + QString::fromLatin1(sidebarItemName(item)));
    setAccessibleName(CustomizeSidebarScreen::labelOf(item));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_switch->setFixedSize(36, 22);
    m_switch->setOn(visible);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 14, 0);
    // The layout holds nothing but the switch, pushed to the right edge by this stretch; the tile
    // and the texts are painted in the free space to its left.
    row->addStretch(1);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

// The way a stored change reaches the row. An unchanged value returns early, so applying a
// configuration to the whole page repaints just the rows that differ.
void SidebarItemRow::setShown(bool visible) {
    if (m_visible == visible)
        return;
    m_visible = visible;
    m_switch->setOn(visible);
    update();
}

void SidebarItemRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.surface);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    if (keyboardFocus()) {
        p.setPen(QPen(accentColor, 1.5));
        p.setBrush(Qt::NoBrush);
        // The ring is inset by 1 to keep its 1.5 wide stroke inside the row, and its radius
        // shrinks from 12 to 11 to stay parallel to the row's corner.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
    }
    const QRectF tile(12, (height() - 36) / 2.0, 36, 36);
    paintCustomizeIconTile(p, tile, sidebarPageGlyph(m_item), m_visible, this);
    const double left = tile.right() + 12;
    // The text ends 12 before the switch, whose position comes from the layout. In a 320 wide row
    // the switch sits at 320 - 14 - 36 = 270 and left is 60, so the text gets 198 before it is
    // elided.
    const int textWidth = int(m_switch->x() - 12 - left);
    const QFont labelFont = TextStyle::make(14, m_visible ? 500 : 400).font();
    const QFont descriptionFont = TextStyle::make(12, 400).font();
    p.setFont(labelFont);
    p.setPen(m_visible ? colors.textPrimary : colors.textSecondary);
    p.drawText(QRectF(left, 10, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(labelFont).elidedText(CustomizeSidebarScreen::labelOf(m_item), Qt::ElideRight, textWidth));
    p.setFont(descriptionFont);
    p.setPen(colors.textTertiary);
    p.drawText(QRectF(left, 30, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(descriptionFont)
                   .elidedText(CustomizeSidebarScreen::descriptionOf(m_item), Qt::ElideRight, textWidth));
}

CustomizeSidebarScreen::CustomizeSidebarScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : CustomizePageFrame(QStringLiteral("Customize Sidebar"), navigator, parent) {
    setObjectName(QStringLiteral("customizeSidebarScreen"));
    auto* intro = new WrappedLabel(QStringLiteral("Choose which items appear in your sidebar. Hidden items are still "
                                                  "accessible via the \"More\" button."));
    intro->setObjectName(QStringLiteral("customizeIntro"));
    body()->addWidget(intro);

    // The callbacks below keep this raw pointer, so the notifier has to outlive the page's rows
    // and its reset button.
    SidebarConfigNotifier* config = &container.read(sidebarConfigProvider.notifier());
    const SidebarConfig& current = config->state();
    for (const SidebarPageGroup& group : sidebarPageGroups()) {
        body()->addWidget(
            new SidebarGroupHeading(QString::fromLatin1(group.label), QString::fromLatin1(group.description)));
        for (SidebarItem item : group.items) {
            // Both captures are by value, since the lambda outlives this loop. The toggle runs
            // detached: the press returns at once, and the row changes when the watch delivers the
            // new configuration.
            auto* row = new SidebarItemRow(item, current.isItemVisible(item), [config, item] {
                selectionFeedback();
                detach(config->toggleItemVisible(item), QStringLiteral("SidebarConfig:"));
            });
            m_rows.push_back(row);
            body()->addWidget(row);
        }
    }
    body()->addSpacing(16);
    m_reset = new ResetToDefaultsButton([config] {
        lightImpactFeedback();
        detach(config->reset(), QStringLiteral("SidebarConfig:"));
    });
    body()->addWidget(m_reset);
    body()->addStretch(1);
    // Set up after the rows exist, because applyConfig() walks m_rows.
    m_watch = watch(container, sidebarConfigProvider, this, [this](const SidebarConfig& c) { applyConfig(c); });
}

// Null when the page has no row for the item, as for `memories`, so callers check the result.
SidebarItemRow* CustomizeSidebarScreen::rowFor(SidebarItem item) const {
    for (SidebarItemRow* row : m_rows) {
        if (row->item() == item)
            return row;
    }
    return nullptr;
}

// Covers a single toggle and a full reset alike, since it compares each row with the whole
// configuration instead of tracking what changed.
void CustomizeSidebarScreen::applyConfig(const SidebarConfig& config) {
    for (SidebarItemRow* row : m_rows)
        row->setShown(config.isItemVisible(row->item()));
}

} // namespace korvella

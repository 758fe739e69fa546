/*
 * Lets the user choose where daily notes are saved, from the inbox, the areas and their projects.
 * The setting watches the loaded areas and the stored destination, and each report runs refresh,
 * which puts a loading ring, a plain text or a drop-down into one control. A pressed row goes
 * through the drop-down's choose to the destination notifier, and the new destination comes back
 * through the watch. A change that is undone after a failed save returns by the same path, so the
 * control follows the notifier and not the click.
 */
#include "features/notes/daily_note_save_location.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/notes/daily_note_preferences.h"
#include "features/projects/project_providers.h"
#include "features/settings/settings_blocks.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kSaveLocationInboxGlyph = 0xF126; // inbox
constexpr char32_t kSaveLocationAreaGlyph = 0xF091;  // folder
// The project icon of the list rows (the tag glyph's code point is taken by tags).
constexpr char32_t kSaveLocationProjectGlyph = 0xF16C; // list_alt
constexpr char32_t kSaveLocationArrowGlyph = 0xE353;   // keyboard_arrow_down
// The list's height is computed from this as well, so rows of another height would no longer match
// the popup.
constexpr int kSaveLocationRowHeight = 36;

TextStyle saveLocationTextStyle() {
    return TextStyle::make(13, 500);
}

// Rounded up, so a text 57.2 pixels wide asks for 58 and is not cut short for a fraction of a
// pixel.
int saveLocationTextWidth(const QString& text) {
    return int(std::ceil(QFontMetricsF(saveLocationTextStyle().font()).horizontalAdvance(text)));
}

// One place in the open list: indent, icon, label; the chosen one marked.
class DailyNoteLocationRow final : public PressableControl {
public:
    DailyNoteLocationRow(DailyNoteSaveLocationItem item, bool marked, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_item(std::move(item))
        , m_marked(marked) {
        setAccessibleName(m_item.label);
        setAccessibleRole(this, QAccessible::ListItem);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kSaveLocationRowHeight);
        // focusNextChild and focusPreviousChild stop just at widgets that accept Tab focus, which
        // this policy includes.
        setFocusPolicy(Qt::StrongFocus);
    }
    QSize sizeHint() const override {
        // Left margin, icon, gap, text and right margin, after the indent. A project row with
        // indent 16 and a 100 pixel label asks for 16 + 12 + 18 + 8 + 100 + 16 = 170. paintEvent
        // then leaves 170 - 28 - 26 - 12 = 104 for the text, so keep the two in step.
        return {m_item.indent + 12 + 18 + 8 + saveLocationTextWidth(m_item.label) + 16, kSaveLocationRowHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        // The mark wins over hover and focus: a marked row keeps its accent tint, while any other
        // gets the text colour at five percent.
        if (m_marked || hovered() || keyboardFocus()) {
            QColor tint = m_marked ? colors.accentSoft : colors.textPrimary;
            if (!m_marked)
                tint.setAlphaF(0.05);
            p.fillRect(rect(), tint);
        }
        const int x = 12 + m_item.indent;
        IconPainter::paint(p, QRectF(x, (height() - 18) / 2.0, 18, 18), m_item.icon, 18,
                           m_marked ? accentColor : colors.textSecondary);
        p.setFont(saveLocationTextStyle().font());
        p.setPen(colors.textPrimary);
        // The text starts 26 pixels after the icon's left edge, 18 for the icon and 8 for the gap.
        // A label wider than the box ends in an ellipsis.
        const QRect textBox(x + 26, 0, width() - x - 26 - 12, height());
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(m_item.label, Qt::ElideRight, textBox.width()));
    }

private:
    DailyNoteSaveLocationItem m_item;
    bool m_marked;
};

// The open list: Up and Down move between the places.
class DailyNoteLocationList final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Down) {
            focusNextChild();
            return;
        }
        if (event->key() == Qt::Key_Up) {
            focusPreviousChild();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

} // namespace

// Builds the list in display order, each area followed by its own projects; subprojects are not
// listed. An area "a1" with a project "p1" gives "inbox", "area:a1" and "project:p1", the last
// indented by 16. The inbox entry is there even without areas, so the list is never empty.
QList<DailyNoteSaveLocationItem> dailyNoteSaveLocationItems(const QList<AreaWithProjects>& areas) {
    QList<DailyNoteSaveLocationItem> items{
        {QStringLiteral("inbox"), kSaveLocationInboxGlyph, QStringLiteral("Inbox"), 0}};
    for (const AreaWithProjects& area : areas) {
        items.append({QStringLiteral("area:") + area.id(), kSaveLocationAreaGlyph, area.name(), 0});
        for (const ProjectWithSubprojects& project : area.projects())
            items.append({QStringLiteral("project:") + project.id(), kSaveLocationProjectGlyph, project.name(), 16});
    }
    return items;
}

// A stored place that is no longer in the list, such as "project:9" after that project is gone, is
// shown as the inbox. The stored value itself is not changed here.
QString shownDailyNoteSaveLocation(const QList<DailyNoteSaveLocationItem>& items, const QString& stored) {
    for (const DailyNoteSaveLocationItem& item : items)
        if (item.value == stored)
            return stored;
    return QStringLiteral("inbox");
}

// ---- DailyNoteLocationDropdown

DailyNoteLocationDropdown::DailyNoteLocationDropdown(QList<DailyNoteSaveLocationItem> items, QString selected,
                                                     std::function<void(QString)> onChosen, QWidget* parent)
    : PressableControl([] {}, parent)
    , m_items(std::move(items))
    , m_selected(std::move(selected))
    , m_onChosen(std::move(onChosen)) {
    setObjectName(QStringLiteral("dailyNoteSaveLocationDropdown"));
    setOnPressed([this] { open(); });
    setAccessibleRole(this, QAccessible::ComboBox);
    setAccessibleName(QStringLiteral("Save location"));
    // Screen readers get the current choice from this description, so choose has to set it again
    // after each change.
    setAccessibleDescription(selectedLabel());
    setCursor(Qt::PointingHandCursor);
}

// Falls back to the first entry when the selected value is not in the list. The pointer leads into
// m_items, so use it at once and do not keep it.
const DailyNoteSaveLocationItem* DailyNoteLocationDropdown::selectedItem() const {
    for (const DailyNoteSaveLocationItem& item : m_items)
        if (item.value == m_selected)
            return &item;
    return m_items.isEmpty() ? nullptr : &m_items.first();
}

QString DailyNoteLocationDropdown::selectedLabel() const {
    const DailyNoteSaveLocationItem* item = selectedItem();
    return item ? item->label : QStringLiteral("Inbox");
}

// Builds the popup anew from the current items each time. While one is held in m_list, a further
// press does nothing.
void DailyNoteLocationDropdown::open() {
    if (m_list)
        return;
    auto* list = new DailyNoteLocationList;
    list->setObjectName(QStringLiteral("dailyNoteSaveLocationList"));
    list->setAccessibleName(QStringLiteral("Save location"));
    auto* scroll = new QScrollArea(list);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    // refresh can delete the drop-down while its list is open, so the rows check this pointer
    // before they call back.
    QPointer<DailyNoteLocationDropdown> self(this);
    QWidget* current = nullptr;
    // Starting from the button's own width keeps the list at least as wide as the button, up to
    // the cap of 360 below.
    int widest = width();
    for (const DailyNoteSaveLocationItem& item : m_items) {
        const QString value = item.value;
        auto* row = new DailyNoteLocationRow(
            item, item.value == m_selected,
            [self, value] {
                if (self)
                    self->choose(value);
            },
            rows);
        if (item.value == m_selected)
            current = row;
        widest = std::max(widest, row->sizeHint().width());
        column->addWidget(row);
    }
    // The scroll area takes ownership of the rows here.
    scroll->setWidget(rows);
    auto* outer = new QVBoxLayout(list);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // The 8 is the column's top and bottom margin. Three places give 3 * 36 + 8 = 116; nine would
    // give 332 and are held at 320, so the list scrolls.
    const int height = std::min(int(m_items.size()) * kSaveLocationRowHeight + 8, 320);
    list->setFixedSize(std::min(widest, 360), height);
    m_list = OverlayHost::of(this)->showPopup(list, this);
    // No row is current when the selected value is not among the items; the list then opens at its
    // top and no row is given focus.
    if (current) {
        // The rows need their final positions before the scroll below, or it would aim at the
        // wrong place.
        rows->adjustSize();
        // The vertical margin centres the chosen row where the list is long enough: at a height of
        // 320 it is 160 - 18 = 142 on each side, and 142 + 36 + 142 fills the view.
        scroll->ensureWidgetVisible(current, 0, height / 2 - kSaveLocationRowHeight / 2);
        current->setFocus(Qt::OtherFocusReason);
    }
}

// Closes the list first, whatever was chosen; an empty value then leaves the selection as it was.
void DailyNoteLocationDropdown::choose(const QString& value) {
    if (m_list)
        m_list->close();
    // open returns early while this is set, so it is cleared for the next press.
    m_list = nullptr;
    if (value.isEmpty())
        return;
    m_selected = value;
    setAccessibleDescription(selectedLabel());
    update();
    // This call comes last because it changes the destination that the setting watches, and
    // refresh may then replace this drop-down.
    if (m_onChosen)
        m_onChosen(value);
}

// Measured over all labels and not just the chosen one, so the button keeps its width when the
// choice changes. The fixed parts add up to 72, so labels wider than 168 reach the cap of 240 and
// can be shortened when drawn.
QSize DailyNoteLocationDropdown::sizeHint() const {
    int widest = 0;
    for (const DailyNoteSaveLocationItem& item : m_items)
        widest = std::max(widest, saveLocationTextWidth(item.label));
    return {std::min(12 + 18 + 8 + widest + 8 + 18 + 8, 240), 32};
}

void DailyNoteLocationDropdown::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(QPen(keyboardFocus() ? accentColor : colors.border, keyboardFocus() ? 2 : 1));
    QColor fill = colors.surface;
    if (hovered())
        fill = colors.surfaceRaised;
    p.setBrush(fill);
    // The half pixel inset puts a one pixel border on whole pixels inside the widget; without it
    // the line would be blurred and partly cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const DailyNoteSaveLocationItem* item = selectedItem();
    const char32_t icon = item ? item->icon : kSaveLocationInboxGlyph;
    IconPainter::paint(p, QRectF(10, (height() - 16) / 2.0, 16, 16), icon, 16, colors.textSecondary);
    IconPainter::paint(p, QRectF(width() - 26, (height() - 18) / 2.0, 18, 18), kSaveLocationArrowGlyph, 18,
                       colors.textTertiary);
    p.setFont(saveLocationTextStyle().font());
    p.setPen(colors.textPrimary);
    // Leaves room for the icon on the left and the arrow on the right. At a width of 240 the text
    // runs from 32 to 210 and the arrow starts at 214.
    const QRect textBox(32, 0, width() - 32 - 30, height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(selectedLabel(), Qt::ElideRight, textBox.width()));
}

// ---- DailyNoteSaveLocationSetting

DailyNoteSaveLocationSetting::DailyNoteSaveLocationSetting(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_control(new QWidget) {
    setObjectName(QStringLiteral("saveLocation"));
    // This layout holds one child at a time, which refresh swaps.
    auto* controlRow = new QHBoxLayout(m_control);
    controlRow->setContentsMargins(0, 0, 0, 0);
    auto* row =
        new SettingsControlRow(QStringLiteral("Save location"),
                               QStringLiteral("Where daily notes are saved at the end of the day."), m_control, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(row);
    // Both watches lead to refresh, as either a new list of areas or a new destination can change
    // what is shown.
    m_areasWatch = watch(container, areasWithProjectsProvider, this,
                         [this](const AsyncValue<QList<AreaWithProjects>>&) { refresh(); });
    m_destinationWatch =
        watch(container, dailyNoteSaveDestinationProvider, this, [this](const QString&) { refresh(); });
}

DailyNoteSaveLocationSetting::~DailyNoteSaveLocationSetting() = default;

// The text comes from the drop-down or from the plain label; with anything else in place, or
// nothing yet, it is empty.
QString DailyNoteSaveLocationSetting::controlText() const {
    if (m_dropdown)
        return m_dropdown->selectedLabel();
    if (auto* label = qobject_cast<QLabel*>(m_current))
        return label->text();
    return {};
}

// Works out the wanted kind, items and selection first, compares them with what is in place, and
// rebuilds just on a difference.
void DailyNoteSaveLocationSetting::refresh() {
    const auto& areas = m_container.read(areasWithProjectsProvider);
    QString kind;
    QList<DailyNoteSaveLocationItem> items;
    QString shown;
    // The areas' error first, then their data (also while they load again), else the ring.
    if (areas.hasError()) {
        // Without areas there is nothing to choose from, so a fixed "Inbox" text stands in,
        // whatever destination is stored.
        kind = QStringLiteral("text");
    } else if (const auto* loaded = areas.valuePtr()) {
        kind = QStringLiteral("dropdown");
        items = dailyNoteSaveLocationItems(*loaded);
        // The stored value is checked against the list just built, so the drop-down gets a
        // selection that exists in its items.
        shown = shownDailyNoteSaveLocation(items, m_container.read(dailyNoteSaveDestinationProvider));
    } else {
        kind = QStringLiteral("ring");
    }
    // Unchanged, the drop-down stays (with its list, when open).
    if (kind == m_kind && items == m_items && shown == m_shown && m_current)
        return;
    // m_dropdown points to the same widget when there is a drop-down, so both pointers have to be
    // cleared together. Deleting the widget also takes it out of the layout.
    delete m_current;
    m_current = nullptr;
    m_dropdown = nullptr;
    m_kind = kind;
    m_items = items;
    m_shown = shown;
    if (kind == QLatin1String("ring")) {
        m_current = new LoadingSpinner(24, 2, std::nullopt, m_control);
        m_current->setAccessibleName(QStringLiteral("Loading areas"));
    } else if (kind == QLatin1String("text")) {
        auto* label = new QLabel(QStringLiteral("Inbox"), m_control);
        label->setFont(saveLocationTextStyle().font());
        m_current = label;
    } else {
        // The drop-down gets the corrected selection, while a choice goes straight to the
        // notifier. The save runs detached, so the control does not wait for the server.
        m_dropdown = new DailyNoteLocationDropdown(
            items, shown,
            [this](const QString& value) {
                selectionFeedback();
                detach(m_container.read(dailyNoteSaveDestinationProvider.notifier()).set(value),
                       QStringLiteral("[DailyNoteSaveLocation]"));
            },
            m_control);
        m_current = m_dropdown;
    }
    m_control->layout()->addWidget(m_current);
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_current->show();
    m_control->updateGeometry();
}

} // namespace korvella

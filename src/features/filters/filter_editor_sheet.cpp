/*
 * Builds the bottom sheet in which a filter is created or edited, and hands the outcome back to
 * whoever opened it. The opened filter is copied into m_state, the text fields and chips write to
 * that state, and the chips are then rebuilt from it. Save sends the state through a coroutine
 * that can outlive the sheet, while Apply only puts the criteria into activeFilterProvider. The
 * signals for saved, applied and cancelled close the overlay, but only a save carries a filter
 * with it, so applied criteria are picked up separately through the hooks.
 */
#include "features/filters/filter_editor_sheet.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/filters/filter_evaluation.h"
#include "features/filters/filter_providers.h"
#include "features/projects/project_providers.h"
#include "features/tags/tag_providers.h"
#include "shared/components/filters/areas_projects_field.h"
#include "shared/components/filters/filter_editor_parts.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/hooks/filter_editor_hooks.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/layout/wrap_layout.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <qcoro/qcorosignal.h>

namespace korvella {
namespace {

const QString kFilterEditorSource = QStringLiteral("[FilterEditor]");

// `label` is what the chip shows and `value` is the string kept in the filter's criteria. A zero
// glyph means no icon and takes no room in the chip.
struct FilterEditorOption {
    const char* label;
    const char* value;
    char32_t glyph;
    QColor color;
};

// The colours stay invalid here because these chips are built without one and fall back to the
// accent colour.
const FilterEditorOption kItemTypes[] = {
    {"Tasks", "task", 0xE15A, {}},
    {"Notes", "note", 0xF230, {}},
    {"People", "person", 0xE497, {}},
    {"Organizations", "organization", 0xEF0B, {}},
};
const FilterEditorOption kPriorities[] = {
    {"None", "none", 0, accentColor},
    {"Low", "low", 0, QColor(0x3E, 0x57, 0x66)},
    {"Medium", "medium", 0, QColor(0xD9, 0x9C, 0x3B)},
    {"High", "high", 0, accentColor},
};
// A stored colour outside this list stays in the state and rings no swatch, not even the "none"
// one, until a swatch is tapped.
const char* const kSwatches[] = {"#EF4444", "#F59E0B", "#10B981", "#3B82F6", "#8B5CF6", "#EC4899"};

// Takes the value out if it is there and appends it otherwise, so order follows the taps: "task"
// toggled twice in ["task", "note"] gives ["note"], then ["note", "task"].
void toggleIn(QStringList& list, const QString& value) {
    if (!list.removeOne(value))
        list.append(value);
}

// The filled or outlined button of the footer and the header's text button.
class FilterEditorButton : public PressableControl {
public:
    enum class Look { filled, outlined, text };
    FilterEditorButton(QString label, Look look, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_label(std::move(label))
        , m_look(look) {
        setAccessibleName(m_label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    // The size hint is measured from the label, so a new text needs a new layout pass as well as a
    // repaint.
    void setLabel(QString label) {
        m_label = std::move(label);
        setAccessibleName(m_label);
        updateGeometry();
        update();
    }
    // Only repaints: the size hint still comes from the label, so the button keeps its width while
    // the ring stands in for the text.
    void setBusy(bool busy) {
        m_busy = busy;
        update();
    }
    const QString& label() const { return m_label; }
    // Leaves 20 on each side of the text: a label 60 wide asks for 100 by 44.
    QSize sizeHint() const override {
        const QFontMetrics metrics(TextStyle::make(14, 600).font());
        return {metrics.horizontalAdvance(m_label) + 40, 44};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        QColor ink = m_look == Look::filled ? QColor(Qt::white) : accentColor;
        if (m_look == Look::text)
            ink = colors.textSecondary;
        if (!isEnabled())
            ink.setAlphaF(0.5);
        // The inset of 1 leaves room for the outline, whose 1.5 pen reaches 0.75 outside the box.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_look == Look::filled) {
            QColor fill = accentColor;
            if (!isEnabled())
                fill.setAlphaF(0.4);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(box, 10, 10);
        } else if (m_look == Look::outlined) {
            p.setPen(QPen(accentColor, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 10, 10);
        }
        // The ring replaces the label, hence the early return. Its white shows on the filled look,
        // the one used for Save.
        if (m_busy) {
            p.setPen(QPen(Qt::white, 2));
            const QRectF ring(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
            // Qt counts arc angles in sixteenths of a degree: this starts at the top and runs
            // three quarters of a circle clockwise.
            p.drawArc(ring, 90 * 16, -270 * 16);
            return;
        }
        p.setFont(TextStyle::make(14, 600).font());
        p.setPen(ink);
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    Look m_look;
    bool m_busy = false;
};

// One colour swatch: a 36 circle, the first (no colour) with a "none" glyph; the chosen one ringed.
class FilterSwatch : public SavedFilterOptionChip {
public:
    // The label is the hex string or "None", which also becomes the swatch's lookup key, as in
    // "Color/#EF4444". A value that yields no colour is painted in the accent colour by the base
    // class's fallback.
    FilterSwatch(std::optional<QString> value, bool selected, std::function<void()> onTap, QWidget* parent)
        : SavedFilterOptionChip(value.value_or(QStringLiteral("None")), selected, std::move(onTap),
                                value ? parseRgbHexColor(value) : std::nullopt, 0, parent)
        , m_none(!value) {}
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const QRectF circle = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.setPen(Qt::NoPen);
        p.setBrush(m_none ? colors.surfaceSunken : color());
        p.drawEllipse(circle);
        if (m_none)
            IconPainter::paint(p, circle, 0xE0E1, 18, colors.textSecondary);
        if (isSelected()) {
            p.setPen(QPen(colors.textPrimary, 3));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        }
    }

private:
    bool m_none;
};

// The layout has to be on the row before its margins are cleared. Without margins, the gap between
// sections is just the chip column's spacing of 16.
QWidget* filterEditorWrapRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    new WrapLayout(row, 8);
    row->layout()->setContentsMargins(0, 0, 0, 0);
    return row;
}

} // namespace

// No filter gives the default state. The due date range has no control in the form, so it is
// carried here and back out through buildCriteria(); leaving it out of either would drop it from
// an edited filter.
FilterEditorState FilterEditorState::from(const std::optional<PinnedFilter>& filter) {
    FilterEditorState s;
    if (!filter)
        return s;
    const FilterCriteria& c = filter->criteria();
    s.name = filter->name();
    s.contains = c.titleContains().value_or(QString());
    s.color = filter->color();
    s.entityTypes = c.entityTypes();
    s.areaIds = c.areaIds();
    s.projectIds = c.projectIds();
    s.tagIds = c.tagIds();
    s.priorities = c.priorities();
    s.duePreset = c.dueDatePreset();
    s.status = c.completionStatus();
    s.dueDateRange = c.dueDateRange();
    return s;
}

// Saving, applying and the footer's enabled state all use this one conversion, so they agree on
// what counts as set. The text is trimmed here and not while typing: "  standup " becomes
// "standup", and blanks alone leave the field unset.
FilterCriteria FilterEditorState::buildCriteria() const {
    FilterCriteria::Fields f;
    f.entityTypes = entityTypes;
    f.areaIds = areaIds;
    f.projectIds = projectIds;
    f.tagIds = tagIds;
    f.priorities = priorities;
    f.dueDatePreset = duePreset;
    f.dueDateRange = dueDateRange;
    f.completionStatus = status;
    const QString text = contains.trimmed();
    if (!text.isEmpty())
        f.titleContains = text;
    return FilterCriteria(std::move(f));
}

// Needs both a name that is not just blanks and at least one criterion.
bool FilterEditorState::canSave() const {
    return !name.trimmed().isEmpty() && !isEmpty(buildCriteria());
}

// Icon and sort order are not edited in the form, so they are copied from the stored filter. The
// colour has three outcomes: a chosen one is sent, a stored one that was taken away is cleared
// explicitly, and with neither the field stays unset.
UpdatePinnedFilterRequest filterEditorUpdateRequest(const PinnedFilter& stored, const FilterEditorState& state) {
    UpdatePinnedFilterRequest::Fields f;
    f.name = state.name.trimmed();
    f.icon = stored.icon();
    if (state.color)
        f.color = state.color;
    else if (stored.color())
        f.color = QString(); // taken away: "" clears it on the server and here
    f.criteria = state.buildCriteria();
    f.sortOrder = stored.sortOrder();
    return UpdatePinnedFilterRequest(std::move(f));
}

// Icon and sort order stay unset, as a new filter has no stored ones to carry over.
CreatePinnedFilterRequest filterEditorCreateRequest(const FilterEditorState& state) {
    CreatePinnedFilterRequest::Fields f;
    f.name = state.name.trimmed();
    f.color = state.color;
    f.criteria = state.buildCriteria();
    return CreatePinnedFilterRequest(std::move(f));
}

// Selection is fixed when the chip is made; the sheet shows a change by building new chips.
// Without a colour the chip uses the accent.
SavedFilterOptionChip::SavedFilterOptionChip(QString label, bool selected, std::function<void()> onTap,
                                             std::optional<QColor> color, char32_t glyph, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_label(std::move(label))
    , m_selected(selected)
    , m_color(color.value_or(accentColor))
    , m_glyph(glyph) {
    setAccessibleName(m_label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// Must use the same font weight and paddings as paintEvent(), or the text is cut. A text 50 wide
// asks for 74, or 96 with a glyph; selecting a chip can widen it because the weight goes from 400
// to 600.
QSize SavedFilterOptionChip::sizeHint() const {
    const QFontMetrics metrics(TextStyle::make(13, m_selected ? 600 : 400).font());
    return {metrics.horizontalAdvance(m_label) + 24 + (m_glyph ? 22 : 0), 34};
}

void SavedFilterOptionChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The chip's own colour shows only while it is selected; otherwise a faint tint of the text
    // colour is used, so priorities look alike until chosen.
    QColor fill = m_selected ? m_color : colors.textPrimary;
    fill.setAlphaF(m_selected ? 0.15 : 0.05);
    QColor outline = m_selected ? m_color : colors.textPrimary;
    if (!m_selected)
        outline.setAlphaF(0.12);
    p.setPen(QPen(outline, m_selected ? 2 : 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 8, 8);
    const QColor ink = m_selected ? m_color : colors.textPrimary;
    // The glyph takes 16 plus a gap of 6, the 22 counted in sizeHint(). A chip 96 wide starts its
    // text at 34 and has 96 - 34 - 12 = 50 left for it.
    int x = 12;
    if (m_glyph) {
        IconPainter::paint(p, QRectF(x, (height() - 16) / 2.0, 16, 16), m_glyph, 16, ink);
        x += 22;
    }
    p.setFont(TextStyle::make(13, m_selected ? 600 : 400).font());
    p.setPen(ink);
    p.drawText(QRect(x, 0, width() - x - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// A filter without an id is a draft: it fills the form but is created, not updated, on save. Apply
// depends on m_openedEmpty, so a draft does not offer it either. The initialisers read m_filter
// because the parameter has been moved from.
FilterEditorSheet::FilterEditorSheet(ProviderContainer& container, std::optional<PinnedFilter> filter, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_filter(std::move(filter))
    , m_editing(m_filter && !m_filter->id().isEmpty())
    , m_openedEmpty(!m_filter)
    , m_state(FilterEditorState::from(m_filter)) {
    setObjectName(QStringLiteral("filterEditorSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    auto* handle = new QWidget(this);
    handle->setFixedSize(40, 4);
    handle->setObjectName(QStringLiteral("filterEditorHandle"));
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(20, 12, 12, 8);
    m_title = new QLabel(titleText(), this);
    m_title->setFont(TextStyle::make(20, 700).font());
    header->addWidget(m_title, 1);
    m_cancel = new FilterEditorButton(
        QStringLiteral("Cancel"), FilterEditorButton::Look::text, [this] { pressCancel(); }, this);
    header->addWidget(m_cancel);
    column->addLayout(header);

    auto* scroll = m_scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget(scroll);
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(20, 8, 20, 16);
    formColumn->setSpacing(16);

    formColumn->addWidget(new FilterSectionLabel(QStringLiteral("Filter Name"), form));
    m_name = new QLineEdit(m_state.name, form);
    m_name->setObjectName(QStringLiteral("filterNameInput"));
    m_name->setPlaceholderText(QStringLiteral("e.g., High Priority Work Tasks"));
    m_name->setAccessibleName(QStringLiteral("Filter Name"));
    // Connected after the initial text is set, so the handler cannot run before the footer buttons
    // it refreshes exist.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.name = text;
        refreshFooter();
    });
    formColumn->addWidget(m_name);

    // Holds everything that rebuildChips() replaces. The name field stays outside it and is never
    // touched by a rebuild.
    m_chips = new QWidget(form);
    m_chipColumn = new QVBoxLayout(m_chips);
    m_chipColumn->setContentsMargins(0, 0, 0, 0);
    m_chipColumn->setSpacing(16);
    formColumn->addWidget(m_chips);
    formColumn->addStretch(1);
    scroll->setWidget(form);
    // The form takes all the spare height, which keeps the header and the footer in view while it
    // scrolls.
    column->addWidget(scroll, 1);

    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setObjectName(QStringLiteral("filterEditorRule"));
    column->addWidget(rule);
    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(20, 12, 20, 16);
    footer->setSpacing(12);
    m_apply = new FilterEditorButton(
        QStringLiteral("Apply"), FilterEditorButton::Look::outlined, [this] { pressApply(); }, this);
    m_save = new FilterEditorButton(
        saveLabel(), FilterEditorButton::Look::filled, [this] { pressSave(); }, this);
    // Save gets about twice the share of Apply. Hidden widgets take no part in a box layout, so
    // Save fills the row when Apply is not offered.
    footer->addWidget(m_apply, 1);
    footer->addWidget(m_save, 2);
    column->addLayout(footer);

    // Parented to the sheet for now; rebuildChips() moves it into its place among the sections.
    m_contains = new QLineEdit(m_state.contains, this);
    m_contains->setObjectName(QStringLiteral("filterContainsInput"));
    m_contains->setPlaceholderText(QStringLiteral("e.g., \"1:1\" or \"standup\""));
    m_contains->setAccessibleName(QStringLiteral("Contains text"));
    connect(m_contains, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.contains = text;
        refreshFooter();
    });

    // Comes after the footer and the text field are made, since it uses both. The two watches then
    // rebuild when tags or areas change, so a list that loads late gets its section at that point.
    rebuildChips();
    m_tags = watch(m_container, tagsProvider, this, [this](const auto&) { rebuildChips(); });
    m_areaList = watch(m_container, areasWithProjectsProvider, this, [this](const auto&) { rebuildChips(); });
}

QString FilterEditorSheet::titleText() const {
    return m_editing ? QStringLiteral("Edit Filter") : QStringLiteral("Create Filter");
}

QString FilterEditorSheet::saveLabel() const {
    return m_editing ? QStringLiteral("Save Changes") : QStringLiteral("Save Filter");
}

// Applying needs criteria but no name, and is offered only when the sheet was opened without a
// filter.
bool FilterEditorSheet::offersApply() const {
    return m_openedEmpty && !isEmpty(m_state.buildCriteria());
}

bool FilterEditorSheet::saveEnabled() const {
    return !m_saving && m_state.canSave();
}

// Looks up by section title and label, as in "Priority/High", and gives null when there is none.
// The pointer holds only until the next rebuild, which replaces the chips.
SavedFilterOptionChip* FilterEditorSheet::chip(const QString& section, const QString& label) const {
    return m_chipByKey.value(section + QLatin1Char('/') + label, nullptr);
}

// Has to run after each change to m_state or m_saving, because the buttons do not follow the state
// themselves. The cast holds because the constructor makes m_save a FilterEditorButton.
void FilterEditorSheet::refreshFooter() {
    m_apply->setVisible(offersApply());
    m_save->setEnabled(saveEnabled());
    static_cast<FilterEditorButton*>(m_save)->setBusy(m_saving);
}

void FilterEditorSheet::setSaving(bool saving) {
    m_saving = saving;
    refreshFooter();
}

// Builds all the sections anew from m_state instead of updating single chips. Only the text field
// and the areas field are kept and put back in place.
void FilterEditorSheet::rebuildChips() {
    // The text field lives across rebuilds, so typing keeps its focus and caret.
    m_contains->setParent(this);
    // Cleared before the chips go, so that chip() cannot return one that is waiting to be deleted.
    m_chipByKey.clear();
    // Moving the text field to the sheet has already taken it out of this layout, so the loop does
    // not meet it; m_areas is still inside and is skipped by name. The layout item does not own
    // its widget, so the two are deleted separately.
    while (QLayoutItem* item = m_chipColumn->takeAt(0)) {
        // Hidden at once: a deferred delete would leave the old row drawn over the new one for a frame.
        if (QWidget* w = item->widget(); w && w != m_areas) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QWidget* host = m_chips;
    const auto section = [&](const QString& title) {
        m_chipColumn->addWidget(new FilterSectionLabel(title, host));
        QWidget* row = filterEditorWrapRow(host);
        m_chipColumn->addWidget(row);
        return row;
    };
    // Insertion replaces an equal key: of two tags with the same name both chips are shown, but
    // chip() finds the later one.
    const auto addChip = [&](QWidget* row, const QString& sectionName, SavedFilterOptionChip* chip) {
        row->layout()->addWidget(chip);
        m_chipByKey.insert(sectionName + QLatin1Char('/') + chip->label(), chip);
    };
    // The tap changes m_state at once and only the rebuild waits for the event loop. With the
    // sheet as the timer's context, nothing runs if it is destroyed first.
    const auto changed = [this] {
        // After the tap's own handling: the chip that was tapped is replaced.
        QTimer::singleShot(0, this, [this] {
            rebuildChips();
            refreshFooter();
        });
    };

    QWidget* colors = section(QStringLiteral("Color (optional)"));
    addChip(colors, QStringLiteral("Color"),
            new FilterSwatch(
                std::nullopt, !m_state.color,
                [this, changed] {
                    m_state.color.reset();
                    changed();
                },
                colors));
    // Compared without regard to case, so a stored "#ef4444" still rings the "#EF4444" swatch.
    for (const char* swatch : kSwatches) {
        const QString value = QString::fromLatin1(swatch);
        addChip(colors, QStringLiteral("Color"),
                new FilterSwatch(
                    value, m_state.color && m_state.color->compare(value, Qt::CaseInsensitive) == 0,
                    [this, value, changed] {
                        m_state.color = value;
                        changed();
                    },
                    colors));
    }

    // Added by hand because section() would put a wrapping row under the title, and this one holds
    // a single field at full width.
    m_chipColumn->addWidget(new FilterSectionLabel(QStringLiteral("Contains text"), host));
    m_contains->setParent(host);
    m_chipColumn->addWidget(m_contains);
    // setParent() hides a widget, so the field must be shown again after its moves.
    m_contains->show();

    QWidget* types = section(QStringLiteral("Item Type"));
    for (const auto& option : kItemTypes) {
        const QString value = QString::fromLatin1(option.value);
        addChip(types, QStringLiteral("Item Type"),
                new SavedFilterOptionChip(
                    QString::fromLatin1(option.label), m_state.entityTypes.contains(value),
                    [this, value, changed] {
                        toggleIn(m_state.entityTypes, value);
                        changed();
                    },
                    std::nullopt, option.glyph, types));
    }

    // One choice at a time: a preset replaces the last one, and tapping the chosen preset again
    // keeps it. "Any" is how it is taken away.
    QWidget* due = section(QStringLiteral("Due Date"));
    addChip(due, QStringLiteral("Due Date"),
            new SavedFilterOptionChip(
                QStringLiteral("Any"), !m_state.duePreset,
                [this, changed] {
                    m_state.duePreset.reset();
                    changed();
                },
                std::nullopt, 0, due));
    for (DueDatePreset preset : {DueDatePreset::today, DueDatePreset::tomorrow, DueDatePreset::thisWeek,
                                 DueDatePreset::nextWeek, DueDatePreset::overdue, DueDatePreset::noDate}) {
        addChip(due, QStringLiteral("Due Date"),
                new SavedFilterOptionChip(
                    dueDatePresetLabel(preset), m_state.duePreset == preset,
                    [this, preset, changed] {
                        m_state.duePreset = preset;
                        changed();
                    },
                    std::nullopt, 0, due));
    }

    QWidget* priorities = section(QStringLiteral("Priority"));
    // Unlike due date and status, several priorities can be on at once, each switched by its own
    // tap.
    for (const auto& option : kPriorities) {
        const QString value = QString::fromLatin1(option.value);
        addChip(priorities, QStringLiteral("Priority"),
                new SavedFilterOptionChip(
                    QString::fromLatin1(option.label), m_state.priorities.contains(value),
                    [this, value, changed] {
                        toggleIn(m_state.priorities, value);
                        changed();
                    },
                    option.color, 0, priorities));
    }

    QWidget* status = section(QStringLiteral("Status"));
    // No chip clears the status; a tap can only replace it with another.
    for (CompletionStatus value : {CompletionStatus::active, CompletionStatus::completed, CompletionStatus::all}) {
        addChip(status, QStringLiteral("Status"),
                new SavedFilterOptionChip(
                    completionStatusLabel(value), m_state.status == value,
                    [this, value, changed] {
                        m_state.status = value;
                        changed();
                    },
                    std::nullopt, 0, status));
    }

    // Areas and projects, only once their list loaded.
    const AsyncValue<QList<AreaWithProjects>>& areas = m_container.read(areasWithProjectsProvider);
    // Without a usable list the field is not placed, but ids already chosen stay in m_state and
    // still go into the criteria.
    if (areas.hasValue() && !areas.hasError()) {
        AreasProjectsInput input{*areas.valuePtr(), m_state.areaIds, m_state.projectIds,
                                 [this, changed](const QString& id) {
                                     toggleIn(m_state.areaIds, id);
                                     changed();
                                 },
                                 [this, changed](const QString& id) {
                                     toggleIn(m_state.projectIds, id);
                                     changed();
                                 }};
        // Made once and given fresh input afterwards. Its layout item was deleted with the others,
        // so it is added to the column again either way.
        if (!m_areas)
            m_areas = new AreasProjectsField(std::move(input), host);
        else
            m_areas->setInput(std::move(input));
        m_chipColumn->addWidget(m_areas);
    }

    const AsyncValue<QList<Tag>>& tags = m_container.read(tagsProvider);
    // An empty list leaves out the heading too, instead of showing a title with nothing under it.
    if (tags.hasValue() && !tags.hasError() && !tags.valuePtr()->isEmpty()) {
        QWidget* tagRow = section(QStringLiteral("Tags"));
        for (const Tag& tag : *tags.valuePtr()) {
            // The tap handler keeps its own copy of the id, since the tag belongs to the
            // provider's list, which may have been replaced by then. Selection goes by id, so tags
            // with equal names stay distinct.
            const QString id = tag.id();
            addChip(tagRow, QStringLiteral("Tags"),
                    new SavedFilterOptionChip(
                        tag.name(), m_state.tagIds.contains(id),
                        [this, id, changed] {
                            toggleIn(m_state.tagIds, id);
                            changed();
                        },
                        parseRgbHexColor(tag.color()), 0, tagRow));
        }
    }
    // Placed now rather than at the next layout pass, so no frame shows the new chips piled at the corner.
    m_chipColumn->activate();
    refreshFooter();
}

// The sheet may be closed while the request runs, so all that is needed from it is copied before
// the first wait. Changes typed during the save are therefore not part of the request. The sheet
// must exist at the call.
QCoro::Task<> runFilterEditorSave(QPointer<FilterEditorSheet> sheet, ProviderContainer* container) {
    const FilterEditorState state = sheet->m_state;
    const std::optional<PinnedFilter> filter = sheet->m_filter;
    const bool editing = sheet->m_editing;
    // Set before waiting, so that saveEnabled() turns down a second press while this one is under
    // way.
    sheet->setSaving(true);
    FilterMutations& mutations = container->read(filterMutationsProvider.notifier());
    std::optional<PinnedFilter> saved;
    std::exception_ptr failure;
    try {
        // Editing implies a filter with an id, which is what allows `filter` to be dereferenced
        // here.
        if (editing) {
            auto update = mutations.updateFilter(filter->id(), filterEditorUpdateRequest(*filter, state));
            saved = co_await update;
        } else {
            // The attempt member is kept by the sheet and not reset here, so pressing Save again
            // after a failure hands over the same member.
            auto create = mutations.createFilter(filterEditorCreateRequest(state), sheet->m_createAttempt);
            saved = co_await create;
        }
    } catch (...) {
        // Kept for later so that the sheet is checked and its busy state ended before the failure
        // is shown.
        failure = std::current_exception();
    }
    // With the sheet gone there is no form to update and no toast to show; a failure is still
    // logged, and a success ends quietly.
    if (!sheet) {
        if (failure)
            logError(kFilterEditorSource, QStringLiteral("Save failed"), failure);
        co_return;
    }
    sheet->setSaving(false);
    if (failure) {
        // The form keeps everything the user entered; the toast says what went wrong.
        logError(kFilterEditorSource, QStringLiteral("Save failed"), failure);
        showMutationErrorToast(sheet, failure);
        co_return;
    }
    // Emitted last, because the overlay closes in response. With neither a failure nor a filter
    // nothing is emitted and the sheet stays open.
    if (saved)
        emit sheet->saved(*saved);
}

// Checks the condition itself, so calling it directly cannot start a second save or send an
// incomplete form.
void FilterEditorSheet::pressSave() {
    if (!saveEnabled())
        return;
    // Nobody waits for the task. The pointer to the sheet notices its deletion, but the container
    // is passed as a plain pointer and has to outlive the save.
    detach(runFilterEditorSave(QPointer<FilterEditorSheet>(this), &m_container), kFilterEditorSource);
}

// The criteria are stored before the signal, since the signal closes the sheet and the caller may
// look for them right after. Nothing is saved and the name is not used.
void FilterEditorSheet::pressApply() {
    m_container.read(activeFilterProvider.notifier()).setState(m_state.buildCriteria());
    emit applied();
}

// There is nothing to undo: edits live in m_state and go away with the sheet.
void FilterEditorSheet::pressCancel() {
    emit cancelled();
}

// `done` receives the filter after a save and nothing after Apply, Cancel or a dismissal. When
// null is returned, no sheet was shown and `done` is not called.
Overlay* showFilterEditorSheet(QWidget* context, ProviderContainer& container, std::optional<PinnedFilter> filter,
                               std::function<void(std::optional<PinnedFilter>)> done) {
    if (!context)
        return nullptr;
    auto* sheet = new FilterEditorSheet(container, std::move(filter));
    // The app's sheet width, centred on a wide window; the window's strip above it stays clear and the form
    // scrolls between the header and the buttons.
    Overlay* overlay = showAppBottomSheet(context, sheet, kAppSheetMaxWidth,
                                          OverlayOptions::SheetHeights{0.5, FilterEditorSheet::openFraction, 0.95});
    if (!overlay)
        return nullptr;
    QPointer<Overlay> guard = overlay;
    QObject::connect(sheet, &FilterEditorSheet::saved, overlay, [guard](const PinnedFilter& saved) {
        // The filter travels inside the QVariant as a shared pointer; both readers of the result
        // must ask for exactly this type.
        if (guard)
            guard->close(QVariant::fromValue(std::make_shared<PinnedFilter>(saved)));
    });
    const auto closeEmpty = [guard] {
        if (guard)
            guard->close();
    };
    QObject::connect(sheet, &FilterEditorSheet::applied, overlay, closeEmpty);
    QObject::connect(sheet, &FilterEditorSheet::cancelled, overlay, closeEmpty);
    // With `context` as the receiver, `done` is not called once that widget has been destroyed.
    QObject::connect(overlay, &Overlay::finished, context,
                     [done = std::move(done)](const QVariant& result, bool dismissed) {
                         if (!done)
                             return;
                         // Closing without a result leaves a variant that converts to a null
                         // pointer, which is how Apply and Cancel are told from a save.
                         const auto saved = result.value<std::shared_ptr<PinnedFilter>>();
                         if (dismissed || !saved)
                             done(std::nullopt);
                         else
                             done(*saved);
                     });
    return overlay;
}

namespace {

// The awaitable form of the call above: it passes no callback and reads the overlay's finished
// signal itself, with the same rule for what counts as a save.
QCoro::Task<std::optional<PinnedFilter>> awaitFilterEditor(ProviderContainer& container, QWidget* context,
                                                           std::optional<PinnedFilter> draft) {
    Overlay* overlay = showFilterEditorSheet(context, container, std::move(draft));
    if (!overlay)
        co_return std::nullopt;
    const auto [result, dismissed] = co_await qCoro(overlay, &Overlay::finished);
    const auto saved = result.value<std::shared_ptr<PinnedFilter>>();
    if (dismissed || !saved)
        co_return std::nullopt;
    co_return *saved;
}

} // namespace

void installFilterEditorHooks(FilterEditorHooks& hooks) {
    hooks.showEditor = [](ProviderContainer& container, QWidget* context, std::optional<PinnedFilter> draft) {
        return awaitFilterEditor(container, context, std::move(draft));
    };
    // Read once, then cleared, so one Apply is delivered to one caller. The value is copied out
    // first because the reset would otherwise take it away. Gives nothing when no criteria are
    // set.
    hooks.takeAppliedCriteria = [](ProviderContainer& container) -> std::optional<FilterCriteria> {
        std::optional<FilterCriteria> applied = container.read(activeFilterProvider);
        if (applied)
            container.read(activeFilterProvider.notifier()).setState(std::nullopt);
        return applied;
    };
    hooks.describeCriteria = [](const FilterCriteria& criteria) { return describeFilterCriteria(criteria); };
}

} // namespace korvella

/*
 * Lets the user pick areas and projects for a filter: chosen ones appear as chips, and a search
 * list opens below them to tick more. Two free functions turn the input into plain data, chips and
 * list blocks, and the widgets are built from that. A tap on a chip or row only calls a toggle
 * callback from the input; the selection changes on screen once the owner passes new input to
 * AreasProjectsField::setInput, which rebuilds the chips and hands the input on to an open picker.
 * Search text and expanded areas are the picker's own state and go with it.
 */
#include "shared/components/filters/areas_projects_field.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/filters/filter_editor_parts.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/layout/wrap_row.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_controller.h"
#include "shared/utils/text_utils.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kPickerAreaGlyph = 61585;
constexpr char32_t kPickerProjectGlyph = 61358;
constexpr char32_t kPickerSearchGlyph = 58727;
constexpr char32_t kPickerCloseGlyph = 57706;
constexpr char32_t kPickerExpandedGlyph = 58195;
constexpr char32_t kPickerCollapsedGlyph = 58197;
constexpr char32_t kPickerTickedGlyph = 57687;
constexpr char32_t kPickerUntickedGlyph = 57688;

// An area's icon starts 4 px after its expander, at 32, so a project's icon at 44 reads as nested
// below it.
constexpr int kPickerExpanderWidth = 28;
constexpr int kPickerProjectIndent = 44;
constexpr int kPickerListMaxHeight = 200;

// The chips, laid out left to right and wrapped, 8 pixels apart.
class AreasProjectsChipWrap : public QWidget {
public:
    explicit AreasProjectsChipWrap(QWidget* parent)
        : QWidget(parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // Takes the chips over as children and drops the previous set. The old ones leave m_chips at
    // once, so they take no further part in the layout even though they are destroyed only later.
    // The new ones need an explicit show(), since a child added to a parent that is already
    // visible stays hidden otherwise.
    void setChips(const QList<QWidget*>& chips) {
        for (QWidget* old : std::as_const(m_chips))
            old->deleteLater(); // a chip's own tap may be what changed the set
        m_chips = chips;
        for (QWidget* chip : m_chips) {
            chip->setParent(this);
            chip->show();
        }
        arrange(width(), true);
        updateGeometry();
    }
    const QList<QWidget*>& chips() const { return m_chips; }
    bool hasHeightForWidth() const override { return true; }
    // Measures without applying, because a layout may ask for several widths before it settles on
    // one.
    int heightForWidth(int w) const override { return arrange(w, false); }
    // The width is that of all chips in a single line, without the gap after the last: chips of 60
    // and 80 give 68 + 88 - 8 = 148. With no chips the subtraction would give -8, hence the floor
    // at 0, and measuring uses a width of at least 1.
    QSize sizeHint() const override {
        int w = 0;
        for (QWidget* chip : m_chips)
            w += chip->sizeHint().width() + 8;
        return {std::max(0, w - 8), arrange(std::max(w, 1), false)};
    }
    // A minimum width of 0 lets the field become narrower than its chips in one line; they wrap
    // instead, and the minimum height follows the current width.
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(1, width()))}; }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

private:
    // Measuring and placing go through this one call, so the height told to the layout and the
    // real wrapping follow the same rule and the same 8 px gaps.
    int arrange(int width, bool apply) const { return flowWidgets(m_chips, QRect(0, 0, width, 0), 8, 8, apply); }
    QList<QWidget*> m_chips;
};

TextStyle pickerAreaStyle() {
    return TextStyle::make(14, 500);
}
TextStyle pickerProjectStyle() {
    return TextStyle::make(13, 400);
}

// One row of the search list: an area (with its expander beside it) or a project, with a tick box at its end.
class AreasProjectsPickerRow : public PressableControl {
public:
    AreasProjectsPickerRow(bool isArea, QString id, std::function<bool(const QString&)> ticked,
                           std::function<void(const QString&)> onTap, QWidget* parent)
        : PressableControl({}, parent)
        , m_isArea(isArea)
        , m_id(std::move(id))
        , m_ticked(std::move(ticked)) {
        // Set here rather than passed to the base constructor, because the handler needs m_id,
        // which is initialised after the base.
        setOnPressed([this, onTap = std::move(onTap)] {
            if (onTap)
                onTap(m_id);
        });
        setAccessibleRole(this, QAccessible::CheckBox);
        setFixedHeight(isArea ? 36 : 32);
        // Only area rows get this button; on project rows m_expander stays null. It is a child of
        // its own, so that expanding an area and ticking it are separate targets. The offset of 4
        // centres its 28 px in the 36 px row.
        if (isArea) {
            m_expander = new IconButton(kPickerCollapsedGlyph, 20, QSize(kPickerExpanderWidth, 28),
                                        QStringLiteral("Show projects"), {}, this);
            m_expander->move(0, 4);
        }
    }

    void setName(const QString& name) {
        m_name = name;
        setAccessibleName(name);
        update();
    }
    // Does nothing on a project row. The picker calls it on every rebuild, so the glyph, the
    // spoken name and the handler change together.
    void setExpander(bool offered, bool shown, std::function<void()> onToggle) {
        if (!m_expander)
            return;
        m_expander->setVisible(offered);
        m_expander->setGlyph(shown ? kPickerExpandedGlyph : kPickerCollapsedGlyph);
        m_expander->setAccessibleName(shown ? QStringLiteral("Hide projects") : QStringLiteral("Show projects"));
        m_expander->setOnPressed(std::move(onToggle));
    }
    IconButton* expander() const { return m_expander; }
    const QString& id() const { return m_id; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const AppColors& colors = AppColors::of(this);
        if (hovered() || pressed()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.textPrimary, 0.04));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        if (keyboardFocus()) {
            p.setPen(QPen(accentColor, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
        const double mid = height() / 2.0;
        // Positions run from the left: an area's icon spans 32 to 50 and its text starts at 60; a
        // project's icon spans 44 to 60 and its text starts at 70. The tick box is placed from the
        // right edge, so in a row 300 wide it starts at 272 and the text must end by 264.
        const double iconLeft = m_isArea ? kPickerExpanderWidth + 4 : kPickerProjectIndent;
        const double iconSize = m_isArea ? 18 : 16;
        IconPainter::paint(p, QRectF(iconLeft, mid - iconSize / 2, iconSize, iconSize),
                           m_isArea ? kPickerAreaGlyph : kPickerProjectGlyph, iconSize, colors.textSecondary);
        const bool ticked = m_ticked && m_ticked(m_id);
        const QRectF box(width() - 8 - 20, mid - 10, 20, 20);
        IconPainter::paint(p, box, ticked ? kPickerTickedGlyph : kPickerUntickedGlyph, 20,
                           ticked ? accentColor : colors.textSecondary);
        const TextStyle style = m_isArea ? pickerAreaStyle() : pickerProjectStyle();
        const QFontMetricsF metrics(style.font());
        const double textLeft = iconLeft + iconSize + 10;
        p.setFont(style.font());
        p.setPen(colors.textPrimary);
        // drawText with a point takes the baseline, so the ascent is added to the top of the
        // centred line. The width is kept from going negative when the row is too narrow for any
        // text.
        p.drawText(QPointF(textLeft, mid - metrics.height() / 2 + metrics.ascent()),
                   metrics.elidedText(m_name, Qt::ElideRight, std::max(0.0, box.left() - 8 - textLeft)));
    }

private:
    bool m_isArea;
    QString m_id;
    QString m_name;
    // Asked at each paint instead of being stored as a flag, so a row kept across rebuilds shows
    // the current selection after a plain update().
    std::function<bool(const QString&)> m_ticked;
    IconButton* m_expander = nullptr;
};

// The one-pixel line under the search row, in the primary text colour at 10 %.
class AreasProjectsPickerDivider : public QWidget {
public:
    explicit AreasProjectsPickerDivider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(AppColors::of(this).textPrimary, 0.1));
    }
};

// The prefix keeps the two kinds of row apart even if an area and a project have the same id. The
// keys serve as object names, by which rows are found again.
QString pickerAreaKey(const QString& id) {
    return QStringLiteral("area:") + id;
}
QString pickerProjectKey(const QString& id) {
    return QStringLiteral("project:") + id;
}

} // namespace

QList<AreasProjectsChip> areasProjectsChips(const QList<AreaWithProjects>& areas, const QStringList& areaIds,
                                            const QStringList& projectIds) {
    QList<AreasProjectsChip> chips;
    for (const QString& id : areaIds) {
        const auto area =
            std::find_if(areas.begin(), areas.end(), [&](const AreaWithProjects& a) { return a.id() == id; });
        if (area != areas.end())
            chips.append({AreasProjectsChip::Kind::area, id, area->name()});
    }
    for (const QString& id : projectIds) {
        // Projects are looked up through their areas. The break stops at the first area that holds
        // the id, so one selected id never yields two chips.
        for (const AreaWithProjects& area : areas) {
            const auto& projects = area.projects();
            const auto project = std::find_if(projects.begin(), projects.end(),
                                              [&](const ProjectWithSubprojects& p) { return p.id() == id; });
            if (project != projects.end()) {
                chips.append({AreasProjectsChip::Kind::project, id, project->name()});
                break;
            }
        }
    }
    return chips;
}

QList<AreasProjectsPickerBlock> areasProjectsPickerBlocks(const QList<AreaWithProjects>& areas, const QString& search,
                                                          const QSet<QString>& expanded) {
    // A search of blanks only does not count as searching, so it does not force the areas open.
    const bool searching = !search.trimmed().isEmpty();
    QList<AreasProjectsPickerBlock> blocks;
    for (const AreaWithProjects& area : areas) {
        QList<ProjectWithSubprojects> matching;
        for (const ProjectWithSubprojects& project : area.projects()) {
            if (matchesQuery(project.name(), search))
                matching.append(project);
        }
        // An area stays if its own name matches, even with no matching project, or if at least one
        // project matches, even when its own name does not.
        if (!matchesQuery(area.name(), search) && matching.isEmpty())
            continue;
        AreasProjectsPickerBlock block;
        block.areaId = area.id();
        block.areaName = area.name();
        // Counts all projects, not just the matching ones, so an area found by its name alone
        // still offers its expander while nothing is listed below it.
        block.hasProjects = !area.projects().isEmpty();
        block.projects = std::move(matching);
        // Take an area with Garden and Kitchen that is not expanded: a search matching only Garden
        // lists Garden at once, while with an empty search both are in the block but stay hidden
        // until the area is expanded.
        block.projectsShown = !block.projects.isEmpty() && (searching || expanded.contains(area.id()));
        blocks.append(std::move(block));
    }
    return blocks;
}

// ---- AreasProjectsSearchPicker ------------------------------------------------------------------------------

AreasProjectsSearchPicker::AreasProjectsSearchPicker(AreasProjectsInput input, std::function<void()> onClose,
                                                     QWidget* parent)
    : QWidget(parent)
    , m_data(std::move(input))
    , m_onClose(std::move(onClose))
    , m_controller(std::make_unique<TextController>())
    , m_searchInput(new QLineEdit(this))
    , m_scroll(new QScrollArea(this))
    , m_list(new QWidget)
    , m_rows(new QVBoxLayout(m_list)) {
    setAccessibleName(QStringLiteral("Search areas and projects"));

    m_searchInput->setFrame(false);
    m_searchInput->setPlaceholderText(QStringLiteral("Search…"));
    m_searchInput->setAccessibleName(QStringLiteral("Search…"));
    m_searchInput->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_searchInput->setFont(TextStyle::make(14, 400).font());
    // textEdited fires for the user's typing but not for setText() calls from code. The rows are
    // filtered by m_search, so it must be set before they are rebuilt.
    connect(m_searchInput, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_controller->setText(text);
        m_search = text;
        rebuildRows();
    });

    auto* searchGlyph = new IconView(kPickerSearchGlyph, 18, this);
    auto* closeButton = new IconButton(
        kPickerCloseGlyph, 18, QSize(32, 32), QStringLiteral("Close"), [this] { close(); }, this);
    closeButton->setToolTip(QStringLiteral("Close"));

    auto* divider = new AreasProjectsPickerDivider(this);

    m_rows->setContentsMargins(4, 4, 4, 4);
    m_rows->setSpacing(0);
    // The scroll area takes ownership of m_list, which was created without a parent.
    m_scroll->setWidget(m_list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The box's own faint fill shows through the list.
    for (QWidget* layer : {static_cast<QWidget*>(m_scroll), m_scroll->viewport(), m_list}) {
        // This has to follow setWidget(), which turns on the automatic background fill of the
        // widget it is given.
        QPalette clear = layer->palette();
        clear.setColor(QPalette::Window, Qt::transparent);
        layer->setPalette(clear);
        layer->setAutoFillBackground(false);
    }

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 4, 4, 4);
    searchRow->setSpacing(8);
    searchRow->addWidget(searchGlyph);
    searchRow->addWidget(m_searchInput, 1);
    searchRow->addWidget(closeButton);

    auto* column = new QVBoxLayout(this);
    // One pixel on each side stays free for the border drawn in paintEvent.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    column->addLayout(searchRow);
    column->addWidget(divider);
    column->addWidget(m_scroll);
    rebuildRows();
}

// Defined here because the header only forward-declares TextController, and the unique_ptr needs
// the complete type to delete it.
AreasProjectsSearchPicker::~AreasProjectsSearchPicker() = default;

// The search text and the expanded areas are left as they are, so new input arriving after a tick
// does not disturb what the user is looking at.
void AreasProjectsSearchPicker::setInput(AreasProjectsInput input) {
    m_data = std::move(input);
    rebuildRows();
}

// Only reports the wish to close; the picker stays until its owner removes it. In the field this
// leads through setPicking(false) to rebuild().
void AreasProjectsSearchPicker::close() {
    if (m_onClose)
        m_onClose();
}

void AreasProjectsSearchPicker::toggleExpanded(const QString& areaId) {
    if (m_expanded.contains(areaId))
        m_expanded.remove(areaId);
    else
        m_expanded.insert(areaId);
    rebuildRows();
}

// Brings the list in line with the input, search and expanded areas. Existing rows are collected
// by key, the layout is emptied, and the rows wanted now are added back in order, reused where the
// key is known and created otherwise. Whatever is left over is then discarded.
void AreasProjectsSearchPicker::rebuildRows() {
    // Rows are kept by key and only shown, hidden and reordered: a row's own tap may be what asked for this.
    QHash<QString, AreasProjectsPickerRow*> existing;
    for (auto* row : m_list->findChildren<AreasProjectsPickerRow*>(Qt::FindDirectChildrenOnly))
        existing.insert(row->objectName(), row);
    // Deletes only the layout's items; the row widgets remain children of m_list and can be added
    // again.
    while (m_rows->count() > 0)
        delete m_rows->takeAt(0);

    // Taking a found row out of the map marks it as used, so after the loop the map holds just the
    // rows no longer wanted. The callbacks of a new row read m_data when they run instead of
    // copying it, so a reused row works with the latest sets and handlers.
    const auto rowFor = [&](bool isArea, const QString& id) {
        const QString key = isArea ? pickerAreaKey(id) : pickerProjectKey(id);
        if (auto* found = existing.take(key))
            return found;
        AreasProjectsPickerRow* row = nullptr;
        if (isArea)
            row = new AreasProjectsPickerRow(
                true, id, [this](const QString& a) { return m_data.areaIds.contains(a); },
                [this](const QString& a) {
                    if (m_data.onToggleArea)
                        m_data.onToggleArea(a);
                },
                m_list);
        else
            row = new AreasProjectsPickerRow(
                false, id, [this](const QString& p) { return m_data.projectIds.contains(p); },
                [this](const QString& p) {
                    if (m_data.onToggleProject)
                        m_data.onToggleProject(p);
                },
                m_list);
        row->setObjectName(key);
        return row;
    };

    for (const AreasProjectsPickerBlock& block : areasProjectsPickerBlocks(m_data.areas, m_search, m_expanded)) {
        AreasProjectsPickerRow* areaRow = rowFor(true, block.areaId);
        areaRow->setName(block.areaName);
        // Copied because the handler outlives the block, which belongs to the temporary list being
        // looped over.
        const QString areaId = block.areaId;
        areaRow->setExpander(block.hasProjects, block.projectsShown, [this, areaId] { toggleExpanded(areaId); });
        m_rows->addWidget(areaRow);
        areaRow->show();
        areaRow->update();
        if (!block.projectsShown)
            continue;
        for (const ProjectWithSubprojects& project : block.projects) {
            AreasProjectsPickerRow* projectRow = rowFor(false, project.id());
            projectRow->setName(project.name());
            m_rows->addWidget(projectRow);
            projectRow->show();
            projectRow->update();
        }
    }
    for (AreasProjectsPickerRow* unused : std::as_const(existing)) {
        unused->hide();
        // Deletion waits for the event loop, so a rebuild before then still finds these rows among
        // the children. Without their key they cannot be matched and reused.
        unused->setObjectName(QString());
        unused->deleteLater();
    }
    // Added up from the fixed row heights, so it does not depend on the layout having run yet. Two
    // areas and three projects give 8 + 72 + 96 = 176 and fit; one more area makes 212, so the
    // view stops at 200 and scrolls.
    int height = m_rows->contentsMargins().top() + m_rows->contentsMargins().bottom();
    for (int i = 0; i < m_rows->count(); ++i)
        height += m_rows->itemAt(i)->widget()->height();
    m_scroll->setFixedHeight(std::min(kPickerListMaxHeight, height));
    m_list->adjustSize();
}

QStringList AreasProjectsSearchPicker::rowKeys() const {
    QStringList keys;
    for (int i = 0; i < m_rows->count(); ++i)
        keys.append(m_rows->itemAt(i)->widget()->objectName());
    return keys;
}

// Searches the layout rather than the children, so rows waiting for deletion are not returned.
QWidget* AreasProjectsSearchPicker::row(const QString& key) const {
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget* widget = m_rows->itemAt(i)->widget();
        if (widget->objectName() == key)
            return widget;
    }
    return nullptr;
}

QWidget* AreasProjectsSearchPicker::expander(const QString& areaId) const {
    // The cast holds because rebuildRows puts nothing but AreasProjectsPickerRow widgets into this
    // layout. The result is null when the area is not listed; for an area without projects it is
    // the hidden button.
    auto* areaRow = static_cast<AreasProjectsPickerRow*>(row(pickerAreaKey(areaId)));
    return areaRow ? areaRow->expander() : nullptr;
}

bool AreasProjectsSearchPicker::event(QEvent* event) {
    // Polish comes before the picker is first shown and sets the initial colours; later switches
    // arrive as a ThemeChangeEvent. The event is still passed on to QWidget below.
    if (event->type() == QEvent::Polish || event->type() == ThemeChangeEvent::type()) {
        // The field's colours follow the theme it is shown in.
        QPalette palette = m_searchInput->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, AppColors::of(this).textPrimary);
        palette.setColor(QPalette::PlaceholderText, AppColors::of(this).textTertiary);
        m_searchInput->setPalette(palette);
    }
    return QWidget::event(event);
}

void AreasProjectsSearchPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(QPen(withOpacity(colors.textPrimary, 0.1), 1));
    p.setBrush(withOpacity(colors.textPrimary, 0.02));
    // The half-pixel inset puts the 1 px border on pixel centres, so its straight edges stay sharp
    // with antialiasing on.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// ---- AreasProjectsField -------------------------------------------------------------------------------------

AreasProjectsField::AreasProjectsField(AreasProjectsInput input, QWidget* parent)
    : QWidget(parent)
    , m_input(std::move(input))
    , m_column(new QVBoxLayout(this))
    , m_label(new FilterSectionLabel(QStringLiteral("Areas & Projects"), this))
    , m_chipWrap(new AreasProjectsChipWrap(this))
    , m_add(new FilterAddButton(
          QStringLiteral("Select areas or projects"), [this] { setPicking(true); }, this)) {
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(m_label);
    m_column->addWidget(m_chipWrap);
    // This spacer is item 2 of the column, and rebuild() finds it by that index to set the gap
    // under the chips. Inserting anything above it means changing the index there too.
    m_column->addSpacing(0);
    m_column->addWidget(m_add, 0, Qt::AlignLeft);
    rebuild();
}

void AreasProjectsField::setInput(AreasProjectsInput input) {
    m_input = std::move(input);
    rebuild();
}

// The early return matters for repeated calls: without it each would rebuild the chips for no
// change.
void AreasProjectsField::setPicking(bool picking) {
    if (picking == m_picking)
        return;
    m_picking = picking;
    rebuild();
}

QWidget* AreasProjectsField::chipWidget(int index) const {
    // The cast holds because m_chipWrap is created as an AreasProjectsChipWrap in the constructor
    // and not replaced afterwards.
    const auto& chips = static_cast<AreasProjectsChipWrap*>(m_chipWrap)->chips();
    return index >= 0 && index < chips.size() ? chips[index] : nullptr;
}

// Derives everything shown from m_input and m_picking, so each change of either ends here. Chips
// are made anew every time, while an open picker is kept and only given the new input.
void AreasProjectsField::rebuild() {
    const bool any = !m_input.areas.isEmpty();
    // Hidden without areas, shown again only when this hid it (a field without parent is no window).
    if (!any && !m_hiddenForNoAreas) {
        m_hiddenForNoAreas = true;
        hide();
    } else if (any && m_hiddenForNoAreas) {
        m_hiddenForNoAreas = false;
        show();
    }

    m_chips = areasProjectsChips(m_input.areas, m_input.areaIds, m_input.projectIds);
    QList<QWidget*> chipWidgets;
    for (const AreasProjectsChip& chip : std::as_const(m_chips)) {
        const bool area = chip.kind == AreasProjectsChip::Kind::area;
        // The handler keeps its own copy of the id, as the loop's chip is gone by the time of a
        // tap. The callback is looked up in m_input at that moment, so it is the latest one; since
        // the id is already selected, toggling it asks for its removal.
        const QString id = chip.id;
        chipWidgets.append(
            new FilterChoiceChip(chip.label, area ? kPickerAreaGlyph : kPickerProjectGlyph, [this, id, area] {
                const auto& toggle = area ? m_input.onToggleArea : m_input.onToggleProject;
                if (toggle)
                    toggle(id);
            }));
    }
    auto* wrap = static_cast<AreasProjectsChipWrap*>(m_chipWrap);
    wrap->setChips(chipWidgets);
    const bool selected = !m_input.areaIds.isEmpty() || !m_input.projectIds.isEmpty();
    wrap->setVisible(any && selected);
    // 8 pixels under the chips.
    m_column->setSpacing(0);
    wrap->setContentsMargins(0, 0, 0, 0);
    if (auto* spacer = m_column->itemAt(2)->spacerItem())
        spacer->changeSize(0, any && selected ? 8 : 0, QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_add->setLabel(selected ? QStringLiteral("Add more") : QStringLiteral("Select areas or projects"));
    // The button and the picker take turns: the picker is appended after the button in the column,
    // so with the button hidden it appears in the same place.
    m_add->setVisible(any && !m_picking);
    // If the areas vanish while picking, the picker is removed but m_picking stays true, so a
    // fresh one with an empty search opens when areas return.
    if (m_picking && any) {
        if (!m_picker) {
            m_picker = new AreasProjectsSearchPicker(
                m_input, [this] { setPicking(false); }, this);
            m_column->addWidget(m_picker);
        } else {
            m_picker->setInput(m_input);
        }
        m_picker->show();
    } else if (m_picker) {
        // Closed from its own close button: it goes after this event, with its search and expanded areas.
        m_picker->hide();
        m_picker->deleteLater();
        m_picker = nullptr;
    }
    // Needed after changeSize(): a spacer already in a layout does not announce its new size, so
    // the old gap could remain.
    m_column->invalidate();
    updateGeometry();
}

} // namespace korvella

/*
 * Provides the two cards that float over the graph: the toolbar and the legend. The toolbar keeps
 * the graph and the selected key for its subtitle and the item finder, sends results out through
 * its callbacks, and derives the "Filters active" strip from the same three providers the settings
 * panel writes. The legend keeps one header for life but replaces its body whenever the kinds
 * change, carrying the expanded state over. Both cards resize themselves after their content
 * changes, and the legend takes its limits from the area it lies over.
 */
#include "features/graph/panel/graph_toolbar.h"

#include "core/state/provider_container.h"
#include "features/connections/connection_view_parts.h"
#include "features/connections/link_presentation.h"
#include "features/graph/graph_view_state.h"
#include "features/graph/panel/graph_item_connections.h"
#include "features/graph/panel/graph_item_finder.h"
#include "features/graph/panel/graph_panel_parts.h"
#include "features/graph/panel/graph_settings_panel.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_scale.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kToolbarSettingsGlyph = 0xE683; // tune
constexpr char32_t kToolbarFindGlyph = 0xE567;     // search
constexpr char32_t kToolbarFitGlyph = 0xE33C;      // hub
constexpr char32_t kToolbarFilterGlyph = 0xE280;   // filter_alt
constexpr char32_t kLegendGlyph = 0xE33D;          // info

// The legend header: icon, "Legend" and a chevron turned half a circle while expanded.
class GraphLegendHeader : public PressableControl {
public:
    GraphLegendHeader(std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent) {
        setMinimumHeight(44);
        setAccessibleName(QStringLiteral("Connections legend"));
        // Set on the widget so that sizeHint() measures the word in the same font the painter
        // draws it with.
        setFont(TextStyle::make(13, 600).font());
    }
    void setExpanded(bool expanded) {
        m_expanded = expanded;
        // The chevron is merely painted, so the description is what tells a screen reader the
        // state.
        setAccessibleDescription(expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
        update();
    }
    QSize sizeHint() const override {
        // From left to right: inset 12, icon 18, gap 8, the word, gap 8, chevron 16, inset 12.
        // paintEvent() uses the same numbers: the text starts at 12 + 18 + 8 = 38 and leaves 8 +
        // 16 + 12 = 36 at the end. Change both together, or the word gets cut.
        return {12 + 18 + 8 + fontMetrics().horizontalAdvance(QStringLiteral("Legend")) + 8 + 16 + 12, 44};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        // At the height of 44 an 18 px icon is centred from 13, and the 16 px chevron below from
        // 14.
        IconPainter::paint(painter, QRectF(12, 13, 18, 18), kLegendGlyph, 18, colors.textSecondary);
        painter.setPen(colors.textPrimary);
        painter.drawText(QRectF(38, 0, width() - 38 - 36, height()), Qt::AlignLeading | Qt::AlignVCenter,
                         QStringLiteral("Legend"));
        paintConnectionsChevron(painter, QRectF(width() - 28, 14, 16, 16), m_expanded ? 1.0 : 0.0,
                                colors.textSecondary);
    }

private:
    bool m_expanded = false;
};

// A line sample of the legend: solid or dashed, or two dots of two sizes.
class GraphLegendSample : public QWidget {
public:
    enum class Kind { solid, dashed, sizes };
    GraphLegendSample(Kind kind, QWidget* parent)
        : QWidget(parent)
        , m_kind(kind) {
        setFixedSize(28, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = AppColors::of(this).textSecondary;
        if (m_kind == Kind::sizes) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            // Radii 3 and 6 on one centre line: the dots cover 3 to 9 and 13 to 25, so they stay
            // apart and inside the 28 px width.
            painter.drawEllipse(QPointF(6, 8), 3, 3);
            painter.drawEllipse(QPointF(19, 8), 6, 6);
            return;
        }
        painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        if (m_kind == Kind::solid) {
            painter.drawLine(QPointF(2, 8), QPointF(26, 8));
            return;
        }
        // Dashes of 4 with gaps of 3: 2 to 6, 9 to 13, 16 to 20, and 23 to 26, where the last is
        // cut from 27 to end where the solid sample ends. The round caps add 1 px at each end, so
        // about 1 px of each gap stays visible.
        for (double x = 2; x < 26; x += 7)
            painter.drawLine(QPointF(x, 8), QPointF(std::min(x + 4, 26.0), 8));
    }

private:
    Kind m_kind;
};

} // namespace

GraphHeaderIconButton::GraphHeaderIconButton(char32_t glyph, const QString& tooltip, std::function<void()> onPressed,
                                             QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_glyph(glyph) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
}

void GraphHeaderIconButton::setActive(bool active) {
    // An unchanged state needs no repaint; the toolbar calls this on every filter change, active
    // or not.
    if (m_active == active)
        return;
    m_active = active;
    update();
}

void GraphHeaderIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (m_active || pressed() || hovered() || keyboardFocus()) {
        // The active tint wins over the pointer states: an active button keeps its accent at 0.16
        // whether pressed or hovered. Otherwise the grey is 0.14 while pressed and 0.08 for hover
        // or keyboard focus.
        QColor fill = m_active ? accentColor : colors.textSecondary;
        fill.setAlphaF(m_active ? 0.16 : (pressed() ? 0.14 : 0.08));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    if (keyboardFocus()) {
        painter.setPen(QPen(accentColor, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    IconPainter::paint(painter, QRectF(rect()), m_glyph, 20, m_active ? accentColor : colors.textSecondary);
}

GraphToolbar::GraphToolbar(ProviderContainer& container, GraphData graph, std::optional<QString> selectedKey,
                           Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_graph(std::move(graph))
    , m_selected(std::move(selectedKey))
    , m_callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("graphToolbar"));
    setMaximumWidth(480);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 8, 10);
    column->setSpacing(4);

    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(
        new GraphPanelText(QStringLiteral("Connections"), TextStyle::make(16, 700), &AppColors::textPrimary, 1, this));
    // Kept as a member because setGraph() replaces the text when the counts change.
    m_subtitle =
        new GraphPanelText(graphToolbarSubtitle(m_graph), TextStyle::make(12, 400), &AppColors::textSecondary, 1, this);
    m_subtitle->setObjectName(QStringLiteral("graphToolbarSubtitle"));
    titles->addWidget(m_subtitle);
    line->addLayout(titles, 1);
    m_settings = new GraphHeaderIconButton(
        kToolbarSettingsGlyph, QStringLiteral("Connections settings"), [this] { openSettings(); }, this);
    m_find = new GraphHeaderIconButton(
        kToolbarFindGlyph, QStringLiteral("Find an item"), [this] { pickEntity(); }, this);
    m_fit = new GraphHeaderIconButton(
        kToolbarFitGlyph, QStringLiteral("Fit all"),
        [this] {
            // The toolbar does not move the graph itself; without a callback the button does
            // nothing.
            if (m_callbacks.fitAll)
                m_callbacks.fitAll();
        },
        this);
    line->addWidget(m_settings);
    line->addWidget(m_find);
    line->addWidget(m_fit);
    column->addLayout(line);

    // Holds the icon, the label and "Reset" as one widget, so refreshFilters() can hide the whole
    // strip, its space included, in one call.
    m_filterRow = new QWidget(this);
    m_filterRow->setObjectName(QStringLiteral("graphFiltersActive"));
    auto* filters = new QHBoxLayout(m_filterRow);
    filters->setContentsMargins(0, 0, 0, 0);
    filters->setSpacing(6);
    auto* icon = new IconView(kToolbarFilterGlyph, 16, m_filterRow);
    icon->setColor(accentColor);
    filters->addWidget(icon);
    filters->addWidget(new GraphPanelText(QStringLiteral("Filters active"), TextStyle::make(12, 600),
                                          &AppColors::textPrimary, 1, m_filterRow),
                       1);
    // Changes the state and leaves the strip alone; the strip goes when the listeners below see
    // that no filter is active any more.
    auto* reset = new DialogTextButton(
        QStringLiteral("Reset"), accentColor, [this] { resetGraphFilters(m_container); }, m_filterRow);
    reset->setObjectName(QStringLiteral("graphFiltersReset"));
    reset->setMinimumHeight(32);
    m_reset = reset;
    filters->addWidget(reset);
    column->addWidget(m_filterRow);

    // All three providers feed one yes-or-no answer, so each of them leads to the same refresh,
    // which reads them all afresh.
    m_watches.push_back(m_container.listen(graphFiltersProvider, [this](const QSet<QString>&) { refreshFilters(); }));
    m_watches.push_back(m_container.listen(graphShowWeakProvider, [this](const bool&) { refreshFilters(); }));
    m_watches.push_back(m_container.listen(graphShowOnlyConnectedProvider, [this](const bool&) { refreshFilters(); }));
    // Settles whether the strip and the tint show before any filter has changed.
    refreshFilters();
}

GraphToolbar::~GraphToolbar() {}

void GraphToolbar::setGraph(GraphData graph) {
    m_graph = std::move(graph);
    m_subtitle->setText(graphToolbarSubtitle(m_graph));
}

// Nothing on the card shows the selection, so no repaint is needed; the key is handed to the
// finder the next time it opens.
void GraphToolbar::setSelectedKey(std::optional<QString> key) {
    m_selected = std::move(key);
}

void GraphToolbar::pickEntity() {
    // The answer comes after this call has returned, and the toolbar may be deleted by then, so
    // the callback holds a guarded pointer instead of this.
    QPointer<GraphToolbar> self(this);
    showGraphItemFinder(this, m_graph.nodes, m_selected, [self](std::optional<QString> key) {
        // An answer without a key leads to no call, so itemFound can count on getting a key.
        if (!self || !key || !self->m_callbacks.itemFound)
            return;
        self->m_callbacks.itemFound(*key);
    });
}

Overlay* GraphToolbar::openSettings() {
    return showGraphSettingsPanel(this, m_container);
}

QString GraphToolbar::subtitleText() const {
    return m_subtitle->text();
}

bool GraphToolbar::filtersActiveShown() const {
    // isHidden() asks about the strip alone; isVisible() would also be false while the toolbar or
    // a parent is not on screen.
    return !m_filterRow->isHidden();
}

QSize GraphToolbar::sizeHint() const {
    const QSize natural = QWidget::sizeHint();
    // Long text may ask for more than the maximum width of 480; the hint is held to the same bound
    // so that it does not promise a size the card cannot take.
    return {std::min(natural.width(), 480), natural.height()};
}

void GraphToolbar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintGraphCard(painter, QRectF(rect()), this);
}

void GraphToolbar::refreshFilters() {
    const bool active =
        graphFiltersActive(m_container.read(graphFiltersProvider), m_container.read(graphShowOnlyConnectedProvider),
                           m_container.read(graphShowWeakProvider));
    m_settings->setActive(active);
    m_filterRow->setHidden(!active);
    // Showing or hiding the strip changes the height. updateGeometry() tells a parent layout, and
    // adjustSize() resizes the card when it is placed by hand with no layout around it.
    updateGeometry();
    adjustSize();
}

GraphLegend::GraphLegend(QStringList kinds, bool hasPossible, QWidget* parent)
    : QWidget(parent)
    , m_kinds(std::move(kinds))
    , m_hasPossible(hasPossible) {
    setObjectName(QStringLiteral("graphLegend"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new GraphLegendHeader([this] { toggle(); }, this);
    m_header = header;
    column->addWidget(header);
    // The header is already in the layout, so the body lands below it here and on each later
    // rebuild.
    rebuildBody();
}

void GraphLegend::setKinds(QStringList kinds, bool hasPossible) {
    m_kinds = std::move(kinds);
    m_hasPossible = hasPossible;
    // The expanded state is not touched: a legend that was open stays open with the new kinds.
    rebuildBody();
}

void GraphLegend::setExpanded(bool expanded) {
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    // The header class is local to this source, so the member is a plain QWidget pointer. The cast
    // holds because the constructor assigns nothing else to it.
    static_cast<GraphLegendHeader*>(m_header)->setExpanded(expanded);
    // Without kinds there is no body, and the cast of a null pointer gives null. The state is
    // still stored, and the next rebuilt body starts with it.
    if (auto* expander = qobject_cast<ConnectionsExpander*>(m_body))
        expander->setExpanded(expanded);
    updateGeometry();
    adjustSize();
}

QStringList GraphLegend::rowTexts() const {
    QStringList texts;
    if (!m_expanded || !m_body)
        return texts;
    // The captions are labels too and come along with the rows. With one kind and no possible
    // links the texts are "Node types", the kind's label, "Connections", "Solid = established" and
    // "Larger = more connections".
    for (const QLabel* label : m_body->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

QSize GraphLegend::sizeHint() const {
    // The area given by setArea() comes first, then the parent, then the legend itself. The area
    // is a guarded pointer, so one that has been deleted falls back to the parent.
    const QWidget* host = m_area ? m_area.data() : parentWidget() ? parentWidget() : this;
    const QSize screen = host->size();
    // Three quarters of the height left after 32 px of margins: an area 632 px high allows (632 -
    // 32) * 0.75 = 450. The floor of 44 keeps room for the header in a very low area.
    const int maxHeight = std::max(44, int((screen.height() - 32) * 0.75));
    const QSize natural = QWidget::sizeHint();
    // Collapsed, the card is as wide as its header and no wider, whatever the kinds are called.
    if (!m_expanded)
        return {m_header->sizeHint().width(), 44};
    const double scale = std::max(1.0, appTextScale());
    // The width grows with the text size but not below 220: at a scale of 1.5 it is 330. An area
    // 300 px wide holds it to 268, and the outer bound of 0 prevents a negative width when the
    // area is narrower than its margins.
    const int width = std::max(0, std::min(screen.width() - 32, int(std::round(220 * scale))));
    return {width, std::min(maxHeight, natural.height())};
}

void GraphLegend::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintGraphCard(painter, QRectF(rect()), this);
}

void GraphLegend::rebuildBody() {
    delete m_body;
    // Cleared before the early return below, since setExpanded() and rowTexts() look at this
    // pointer to learn whether there is a body.
    m_body = nullptr;
    // Hides the whole card, header included, when there is nothing to explain, and shows it again
    // once kinds arrive.
    setHidden(m_kinds.isEmpty());
    if (m_kinds.isEmpty())
        return;
    // Created without a parent; it is passed to the expander at the end, after all rows are in.
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(12, 0, 12, 12);
    rows->setSpacing(6);
    auto caption = [&](const QString& text) {
        rows->addWidget(new GraphPanelText(text, TextStyle::make(11, 600, 0.5), &AppColors::textSecondary, 1, content));
    };
    auto row = [&](QWidget* lead, const QString& text) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(lead);
        line->addWidget(new GraphPanelText(text, TextStyle::make(12, 400), &AppColors::textPrimary, 1, content), 1);
        rows->addLayout(line);
    };
    caption(QStringLiteral("Node types"));
    for (const QString& kind : std::as_const(m_kinds)) {
        auto* icon = new IconView(entityKindIcon(kind), 16, content);
        icon->setColor(entityKindColor(kind));
        row(icon, entityKindLabel(kind));
    }
    caption(QStringLiteral("Connections"));
    row(new GraphLegendSample(GraphLegendSample::Kind::solid, content), QStringLiteral("Solid = established"));
    // The dashed line is explained just when the caller says that possible links exist.
    if (m_hasPossible)
        row(new GraphLegendSample(GraphLegendSample::Kind::dashed, content), QStringLiteral("Dashed = possible"));
    row(new GraphLegendSample(GraphLegendSample::Kind::sizes, content), QStringLiteral("Larger = more connections"));
    // Starts in the current state, so a rebuild while open does not fold the legend.
    auto* expander = new ConnectionsExpander(content, m_expanded, this);
    m_body = expander;
    static_cast<QVBoxLayout*>(layout())->addWidget(expander);
}

} // namespace korvella

/*
 * Builds the detail panel of one graph node: a header, the density control, the established
 * neighbours by kind and the possible matches, for use in place or in a bottom sheet.
 * GraphNodeDetailPanel keeps the node, the graph and the hidden link ids, and a change of these or
 * of the density provider leads to rebuild, which derives the lists again and replaces the whole
 * body. User actions leave through the navigator, the callbacks or the provider. Judging a
 * suggestion starts a detached flow that can outlive the panel, so it holds only weak references.
 * showGraphItemPanelSheet turns the callbacks into the overlay's result.
 */
#include "features/graph/panel/graph_item_panel.h"

#include "core/async/detached.h"
#include "core/services/interaction_logger.h"
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/connections/connection_groups.h"
#include "features/connections/connection_row_views.h"
#include "features/connections/connection_view_parts.h"
#include "features/connections/link_mutations.h"
#include "features/connections/link_presentation.h"
#include "features/connections/link_routes.h"
#include "features/connections/suggestion_feedback.h"
#include "features/graph/graph_view_state.h"
#include "features/graph/panel/graph_panel_parts.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_scale.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kItemPanelOpenGlyph = 0xE206;  // open_in_new
constexpr char32_t kItemPanelCloseGlyph = 0xE16A; // close
constexpr char32_t kItemPanelChevronGlyph = 0xE15F;
// Suggestions beyond this number wait behind the "Show all" button.
constexpr int kItemPanelPossibleLimit = 5;

// The kind tile of the header: the kind's glyph on its colour at 15 %.
class GraphKindTile : public QWidget {
public:
    explicit GraphKindTile(QString kind, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_kind(std::move(kind)) {
        setFixedSize(40, 40);
    }
    void setKind(QString kind) {
        m_kind = std::move(kind);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = entityKindColor(m_kind);
        fill.setAlphaF(0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        // The glyph is flipped only when its kind is marked for it and the layout runs right to
        // left.
        IconPainter::paint(painter, QRectF(rect()), entityKindIcon(m_kind), 20, AppColors::of(this).textPrimary,
                           entityKindIconMirrored(m_kind) && layoutDirection() == Qt::RightToLeft);
    }

private:
    QString m_kind;
};

// One segment of the "View" control.
class GraphScopeSegment : public PressableControl {
public:
    GraphScopeSegment(QString label, bool chosen, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_label(std::move(label))
        , m_chosen(chosen) {
        setMinimumHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(m_label);
        setFont(TextStyle::make(13, 600).font());
    }
    bool chosen() const { return m_chosen; }
    QSize sizeHint() const override { return {96, 44}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        QColor fill = m_chosen ? accentColor : colors.textSecondary;
        // A segment that is neither chosen, pressed nor hovered gets a fully transparent fill, so
        // only its border shows.
        fill.setAlphaF(m_chosen ? 0.16 : (pressed() || hovered() ? 0.08 : 0.0));
        painter.setPen(QPen(colors.border, 1));
        painter.setBrush(fill);
        // The half pixel puts the 1 pixel border on whole pixels. The extra 4 at top and bottom
        // make the drawn shape 36 high while the press area keeps its 44.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 4.5, -0.5, -4.5), 8, 8);
        painter.setPen(m_chosen ? colors.textPrimary : colors.textSecondary);
        painter.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    bool m_chosen;
};

// The count beside "Direct connections", on the node's kind colour at 10 %.
class GraphCountBadge : public QWidget {
public:
    GraphCountBadge(QString text, QColor tint, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text)) {
        m_tint = tint;
        m_tint.setAlphaF(0.1);
        // The font comes before the fixed size, because sizeHint measures the text with the
        // widget's current font.
        setFont(TextStyle::make(11, 600).font());
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override {
        // The 12 extra pixels leave 6 on each side of the centred text, so a text 14 wide gives a
        // badge 26 wide.
        return {fontMetrics().horizontalAdvance(m_text) + 12, fontMetrics().height() + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tint);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        painter.setPen(AppColors::of(this).textSecondary);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QColor m_tint;
};

// A dot 8 by 8 in a kind's colour.
class GraphKindDot : public QWidget {
public:
    GraphKindDot(QColor color, QWidget* parent)
        : QWidget(parent)
        , m_color(std::move(color)) {
        setFixedSize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// A neighbour's row; a tap opens it. Children lay out the title, the series line, the chip and the explanation.
class GraphConnectionRow : public PressableControl {
public:
    GraphConnectionRow(std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent) {
        setMinimumHeight(44);
    }

protected:
    // Draws only the highlight; at rest nothing is painted and the panel's surface shows through
    // behind the child widgets.
    void paintEvent(QPaintEvent*) override {
        if (!pressed() && !hovered() && !keyboardFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = AppColors::of(this).textSecondary;
        fill.setAlphaF(pressed() ? 0.12 : 0.06);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// True only for an edge that has a link id, and the row code relies on this when it dereferences
// linkId without a test of its own.
bool offersEdgeFeedback(const GraphEdge& edge) {
    return edge.linkId && edge.sourceKind == EdgeSourceKind::system &&
           (edge.relationType == QLatin1String("references") || edge.relationType == QLatin1String("similar_to"));
}

// Feedback names an end by the id it was received with, and falls back to the edge's own id when
// that is empty.
QString receivedOr(const QString& received, const QString& fallback) {
    return received.isEmpty() ? fallback : received;
}

// The parameters are taken by value so that they live in the coroutine's frame across the wait.
// Failures are thrown, so they reach whoever awaits the task.
QCoro::Task<> sendGraphSuggestionFeedback(std::weak_ptr<LinkMutations> weak, std::optional<GraphEdge> edge,
                                          QString linkId, RelationshipVerdict verdict) {
    // The edge is absent when the panel is gone or its present graph no longer holds the link.
    if (!edge)
        throw std::runtime_error(("Relationship " + linkId + " is no longer shown").toStdString());
    // The lock turns the weak reference into a shared one, which keeps the mutations alive until
    // the awaited send has ended.
    std::shared_ptr<LinkMutations> mutations = weak.lock();
    if (!mutations || !mutations->mounted())
        throw std::runtime_error("the link mutations went away");
    auto sending =
        mutations->sendFeedback(linkId, edge->sourceType, receivedOr(edge->receivedSourceId, edge->sourceId),
                                edge->targetType, receivedOr(edge->receivedTargetId, edge->targetId), verdict);
    co_await sending;
}

TextStyle itemPanelCaption() {
    return TextStyle::make(12, 600, 0.5);
}

TextStyle itemPanelSmall() {
    return TextStyle::make(11, 500, 0, 1.45);
}

} // namespace

GraphItemPanelHeader::GraphItemPanelHeader(GraphNode node, std::function<void()> onOpen, std::function<void()> onClose,
                                           QWidget* parent)
    : QWidget(parent)
    , m_node(std::move(node))
    , m_onOpen(std::move(onOpen))
    , m_onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("graphItemPanelHeader"));
    rebuild();
}

// Rebuilds everything rather than updating texts, so the pointers to the title, subtitle, tile and
// buttons are replaced on each call and must not be kept by others.
void GraphItemPanelHeader::setNode(GraphNode node) {
    m_node = std::move(node);
    rebuild();
}

QString GraphItemPanelHeader::titleText() const {
    return m_node.title;
}

QString GraphItemPanelHeader::subtitleText() const {
    return graphItemPanelSubtitle(m_node);
}

// Draws the one pixel line that parts the header from the scrolled body.
void GraphItemPanelHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), AppColors::of(this).border);
}

void GraphItemPanelHeader::rebuild() {
    // Only direct children are listed, as each deletes its own descendants; a recursive list would
    // hold the title labels too and delete them twice.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // A widget takes only one layout, so the old one has to go before a new one can be set on it.
    delete layout();
    // Read afresh on each rebuild, so a changed text size shows only after the next one.
    m_stacked = drawsLargeText();

    auto* tile = new GraphKindTile(m_node.type, this);
    m_tile = tile;
    auto* titles = new QWidget(this);
    auto* titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(2);
    m_title = new GraphPanelText(m_node.title, TextStyle::make(22, 600), &AppColors::textPrimary, 2, titles);
    m_title->setObjectName(QStringLiteral("graphItemPanelTitle"));
    m_subtitle = new GraphPanelText(subtitleText(), TextStyle::make(11, 400), &AppColors::textSecondary, 1, titles);
    m_subtitle->setObjectName(QStringLiteral("graphItemPanelSubtitle"));
    titleColumn->addWidget(m_title);
    titleColumn->addWidget(m_subtitle);

    // One action serves both button forms below, so they cannot drift apart.
    auto open = [this] {
        if (m_onOpen)
            m_onOpen();
    };
    auto* close = new IconButton(
        kItemPanelCloseGlyph, 20, QSize(44, 44), QStringLiteral("Close (Esc)"),
        [this] {
            if (m_onClose)
                m_onClose();
        },
        this);
    close->setToolTip(QStringLiteral("Close (Esc)"));
    close->setObjectName(QStringLiteral("graphItemPanelClose"));
    m_close = close;

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(tile, 0, m_stacked ? Qt::AlignTop : Qt::AlignVCenter);
    line->addSpacing(12);
    line->addWidget(titles, 1, m_stacked ? Qt::AlignTop : Qt::AlignVCenter);
    // With large text the open action becomes a labelled button on a line of its own, and the
    // title keeps the width that the icon button would take. Otherwise both icon buttons share the
    // title's line.
    if (m_stacked) {
        auto* button = new DialogTextButton(QStringLiteral("Open item"), std::nullopt, open, this);
        button->setMinimumSize(44, 44);
        button->setToolTip(QStringLiteral("Open item"));
        m_open = button;
        line->addWidget(close, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 16, 12, 12);
        column->setSpacing(8);
        column->addLayout(line);
        column->addWidget(button, 0, Qt::AlignTrailing);
    } else {
        auto* button = new IconButton(kItemPanelOpenGlyph, 20, QSize(44, 44), QStringLiteral("Open item"), open, this);
        button->setToolTip(QStringLiteral("Open item"));
        m_open = button;
        line->addWidget(button, 0, Qt::AlignVCenter);
        line->addWidget(close, 0, Qt::AlignVCenter);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 16, 12, 12);
        column->addLayout(line);
    }
    // Both forms carry the same object name, so a lookup finds the open button in either layout.
    m_open->setObjectName(QStringLiteral("graphItemPanelOpen"));
}

GraphNodeDetailPanel::GraphNodeDetailPanel(ProviderContainer& container, RouteNavigator* navigator, GraphNode node,
                                           GraphData graph, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_node(std::move(node))
    , m_graph(std::move(graph))
    , m_callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("graphNodeDetailPanel"));
    auto* column = new QVBoxLayout(this);
    // The left margin of 2 keeps the children off the coloured strip that paintEvent draws there.
    column->setContentsMargins(2, 0, 0, 0);
    column->setSpacing(0);
    m_header = new GraphItemPanelHeader(
        m_node, [this] { openItem(); },
        [this] {
            if (m_callbacks.close)
                m_callbacks.close();
        },
        this);
    column->addWidget(m_header);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("graphItemPanelScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    // The density lives in the provider, not in the panel, so a change made anywhere reaches this
    // listener. The handle is kept in m_watches with the panel.
    m_watches.push_back(m_container.listen(graphDensityProvider, [this](const GraphDensity&) { rebuild(); }));
    rebuild();
}

GraphNodeDetailPanel::~GraphNodeDetailPanel() {}

void GraphNodeDetailPanel::setNode(GraphNode node) {
    // The keys are compared before m_node is overwritten. Another item starts collapsed and at the
    // top, while fresh data for the same item keeps both the expansion and the scroll position.
    // The hidden ids stay in either case.
    if (node.key() != m_node.key()) {
        m_showAll = false;
        m_scroll->verticalScrollBar()->setValue(0);
    }
    m_node = std::move(node);
    m_header->setNode(m_node);
    rebuild();
    update();
}

// Replaces only the graph. The header and m_node keep their present values until setNode is
// called.
void GraphNodeDetailPanel::setGraph(GraphData graph) {
    m_graph = std::move(graph);
    rebuild();
}

QColor GraphNodeDetailPanel::accentColor() const {
    return entityKindColor(m_node.type);
}

void GraphNodeDetailPanel::openItem() {
    if (m_navigator)
        m_navigator->push(graphNodeRoute(m_node.type, m_node.id));
}

void GraphNodeDetailPanel::setDensity(GraphDensity density) {
    selectionFeedback();
    // No rebuild is called here: the listener set up in the constructor does it when the
    // provider's state changes.
    m_container.read(graphDensityProvider.notifier()).setState(density);
}

void GraphNodeDetailPanel::goToNode(const QString& nodeKey) {
    if (m_callbacks.goToNode)
        m_callbacks.goToNode(nodeKey);
}

// Reads the labels of the live body, so it reports what was last built. Labels without text are
// left out.
QStringList GraphNodeDetailPanel::bodyTexts() const {
    QStringList texts;
    if (!m_body)
        return texts;
    for (const QLabel* label : m_body->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts;
}

// Lists only suggestions that have a row now. With seven suggestions and the list cut, it returns
// five ids.
QStringList GraphNodeDetailPanel::possibleRowIds() const {
    QStringList ids;
    if (!m_body)
        return ids;
    for (const PossibleConnectionRow* row : m_body->findChildren<PossibleConnectionRow*>())
        ids << row->suggestion().id();
    return ids;
}

// Accepts only a suggestion with a row, so one still behind "Show all" gives false. True means
// that the flow was started, not that the verdict was delivered.
bool GraphNodeDetailPanel::confirmPossible(const QString& linkId) {
    if (!possibleRowIds().contains(linkId))
        return false;
    judge(linkId, true);
    return true;
}

bool GraphNodeDetailPanel::dismissPossible(const QString& linkId) {
    if (!possibleRowIds().contains(linkId))
        return false;
    judge(linkId, false);
    return true;
}

void GraphNodeDetailPanel::showAllPossible() {
    // Stays set through later rebuilds, until setNode brings an item with another key.
    m_showAll = true;
    rebuild();
}

void GraphNodeDetailPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::of(this).surfaceRaised);
    // The strip takes the node's kind colour at 30 %, over the surface painted just before.
    QColor edge = accentColor();
    edge.setAlphaF(0.3);
    painter.fillRect(QRect(0, 0, 2, height()), edge);
}

// Derives the connections again and builds a whole new body, which then replaces the old one in
// the scroll area. Pointers into m_connections or into the old body do not outlive this call, so
// the row actions capture copies of keys and ids.
void GraphNodeDetailPanel::rebuild() {
    const QString key = m_node.key();
    m_connections = graphItemConnections(m_graph, key, m_hidden);
    const GraphDensity density = m_container.read(graphDensityProvider);

    // The scroll position and the old body's name are read now, because setting the new body
    // deletes the old one.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // The body's object name carries the node key, which tells whether the old body showed this
    // same item.
    const bool sameItem = m_body && m_body->objectName() == QStringLiteral("graph-detail-content:") + key;
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("graph-detail-content:") + key);
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 12, 20, 24);
    column->setSpacing(0);

    // How far the graph reaches.
    column->addWidget(new GraphPanelText(QStringLiteral("View"), itemPanelCaption(), &AppColors::textPrimary, 1, body));
    column->addSpacing(8);
    // One list feeds both forms of the control, so their choices and order are the same.
    const QList<std::pair<GraphDensity, QString>> scopes{{GraphDensity::direct, QStringLiteral("Direct")},
                                                         {GraphDensity::nearby, QStringLiteral("Nearby")},
                                                         {GraphDensity::all, QStringLiteral("Workspace")}};
    // With large text three labels side by side would not fit well, so a drop-down takes their
    // place.
    if (drawsLargeText()) {
        auto* list = new QComboBox(body);
        list->setObjectName(QStringLiteral("graphDensityList"));
        list->setMinimumHeight(44);
        for (const auto& [value, label] : scopes) {
            // The density travels as an int in the item's data and is cast back on activation, so
            // the position in the list carries no meaning.
            list->addItem(label, int(value));
            if (value == density)
                list->setCurrentIndex(list->count() - 1);
        }
        // The activated signal comes from a user's choice only; the setCurrentIndex above does not
        // emit it, so building the list never writes the density back.
        connect(list, &QComboBox::activated, this, [this, list](int index) {
            if (index < 0)
                return;
            setDensity(GraphDensity(list->itemData(index).toInt()));
        });
        column->addWidget(list);
    } else {
        auto* row = new QWidget(body);
        row->setObjectName(QStringLiteral("graphDensitySegments"));
        auto* segments = new QHBoxLayout(row);
        segments->setContentsMargins(0, 0, 0, 0);
        segments->setSpacing(4);
        for (const auto& [value, label] : scopes) {
            // The init capture makes a plain copy, because a structured binding cannot be captured
            // by name before C++20.
            auto* segment = new GraphScopeSegment(
                label, value == density, [this, value = value] { setDensity(value); }, row);
            segment->setObjectName(QStringLiteral("graph-density:") + graphDensityName(value));
            segments->addWidget(segment);
        }
        column->addWidget(row);
    }
    column->addSpacing(8);
    auto* description =
        new GraphPanelText(graphDensityDescription(density), itemPanelSmall(), &AppColors::textSecondary, 3, body);
    description->setObjectName(QStringLiteral("graphDensityDescription"));
    column->addWidget(description);
    column->addSpacing(16);
    column->addWidget(new GraphPanelDivider(body));
    column->addSpacing(16);

    // The established connections.
    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(8);
    headerRow->addWidget(
        new GraphPanelText(QStringLiteral("Direct connections"), itemPanelCaption(), &AppColors::textPrimary, 1, body));
    // The badge shows the number of neighbour rows, so an established edge whose far node is
    // missing from the graph is not counted.
    auto* badge = new GraphCountBadge(QString::number(m_connections.count), accentColor(), body);
    badge->setObjectName(QStringLiteral("graphConnectionCount"));
    headerRow->addWidget(badge);
    headerRow->addStretch(1);
    column->addLayout(headerRow);
    column->addSpacing(8);

    if (m_connections.count > 0) {
        for (const auto& [kind, nodes] : std::as_const(m_connections.groups)) {
            column->addSpacing(8);
            auto* groupRow = new QHBoxLayout;
            groupRow->setSpacing(6);
            auto* icon = new IconView(entityKindIcon(kind), 14, body);
            groupRow->addWidget(icon);
            groupRow->addWidget(new GraphPanelText(graphKindPluralLabel(kind) + QStringLiteral(" (") +
                                                       QString::number(nodes.size()) + QLatin1Char(')'),
                                                   itemPanelSmall(), &AppColors::textSecondary, 1, body),
                                1);
            column->addLayout(groupRow);
            column->addSpacing(4);
            for (const GraphNode& neighbour : nodes) {
                const QString neighbourKey = neighbour.key();
                // The pointer leads into m_connections and is used only while this row is built;
                // the press action gets the link id as a copy.
                const GraphEdge* edge = m_connections.edgeTo(neighbourKey);
                // Followed links go to the interaction log like linked item rows; structural ones are the records'
                // own relations.
                const std::optional<QString> clickedLink =
                    edge && edge->sourceKind != EdgeSourceKind::structural ? edge->linkId : std::nullopt;
                ProviderContainer* logContainer = &m_container;
                auto* row = new GraphConnectionRow(
                    [this, logContainer, neighbourKey, clickedLink] {
                        // Going to the node comes last, because its callback may close the panel,
                        // as it does in the sheet. The click has to be recorded before that.
                        selectionFeedback();
                        if (clickedLink)
                            if (std::shared_ptr<InteractionLogger> logger =
                                    logContainer->read(interactionsLoggerProvider))
                                logger->recordClick(*clickedLink);
                        goToNode(neighbourKey);
                    },
                    body);
                row->setObjectName(QStringLiteral("graph-connection:") + neighbourKey);
                auto* rowLine = new QHBoxLayout(row);
                rowLine->setContentsMargins(4, 6, 4, 6);
                rowLine->setSpacing(10);
                auto* dot = new GraphKindDot(entityKindColor(neighbour.type), row);
                auto* dotColumn = new QVBoxLayout;
                // The row's margin already gives 6 of the 10 pixels above the dot, so 4 remain
                // here, which sets it near the middle of the first title line.
                dotColumn->setContentsMargins(0, 10 - 6, 0, 0);
                dotColumn->addWidget(dot);
                dotColumn->addStretch(1);
                rowLine->addLayout(dotColumn);
                auto* text = new QVBoxLayout;
                text->setSpacing(2);
                auto* titleLine = new QHBoxLayout;
                titleLine->setSpacing(8);
                titleLine->addWidget(
                    new GraphPanelText(neighbour.title, TextStyle::make(12, 600), &AppColors::textPrimary, 2, row), 1);
                // The feedback menu and the chevron share one place, so a row shows one or the
                // other.
                if (edge && offersEdgeFeedback(*edge)) {
                    // The target is filled with copies, since the menu's action runs later, when
                    // the edge may have been replaced.
                    FeedbackTarget target{.linkId = *edge->linkId,
                                          .sourceType = edge->sourceType,
                                          .sourceId = receivedOr(edge->receivedSourceId, edge->sourceId),
                                          .targetType = edge->targetType,
                                          .targetId = receivedOr(edge->receivedTargetId, edge->targetId),
                                          .title = neighbour.title};
                    ProviderContainer* container = &m_container;
                    auto* feedback = new ConnectionFeedbackMenu(
                        edge->feedbackVerdict == RelationshipVerdict::confirmed,
                        [container, target](RelationshipVerdict verdict) {
                            // The mutations are read from the container when a verdict is given,
                            // not when the row is built, so the row holds no reference to them.
                            LinkMutations& mutations = container->read(linkMutationsProvider.notifier());
                            return submitRelationshipFeedback(mutations, target, LinkToastChannel(*container), verdict);
                        },
                        row);
                    titleLine->addWidget(feedback, 0, Qt::AlignTop);
                } else {
                    auto* chevron = new IconView(kItemPanelChevronGlyph, 16, row);
                    QColor faded = AppColors::of(this).textSecondary;
                    faded.setAlphaF(0.5);
                    chevron->setColor(faded);
                    chevron->setMirroredInRightToLeft(true);
                    titleLine->addWidget(chevron, 0, Qt::AlignTop);
                }
                text->addLayout(titleLine);
                if (neighbour.stackCount > 1)
                    text->addWidget(new GraphPanelText(QStringLiteral("Recurring series · ") +
                                                           QString::number(neighbour.stackCount) +
                                                           QStringLiteral(" occurrences"),
                                                       itemPanelSmall(), &AppColors::textSecondary, 1, row));
                if (edge) {
                    // An empty relation type is passed on as none, so the presentation can tell
                    // "not given" from a named relation.
                    text->addWidget(
                        new RelationshipChip(relationshipPresentationFor(
                                                 edge->linkType, edge->relationType.isEmpty()
                                                                     ? std::nullopt
                                                                     : std::optional<QString>(edge->relationType)),
                                             row),
                        0, Qt::AlignLeading);
                    if (!edge->explanation.isEmpty())
                        text->addWidget(
                            new GraphPanelText(edge->explanation, itemPanelSmall(), &AppColors::textSecondary, 2, row));
                }
                rowLine->addLayout(text, 1);
                column->addWidget(row);
            }
        }
    }

    // The possible matches.
    QList<LinkedEntity> possible;
    // An edge whose far node is not in the graph yields no entity. Dropping it here keeps the
    // total below equal to the number of suggestions that can be shown.
    for (const GraphEdge& edge : std::as_const(m_connections.possible))
        if (std::optional<LinkedEntity> entity = graphPossibleMatchEntity(edge, key, m_connections.nodesByKey))
            possible << *entity;

    // Placed after the possible matches are resolved, because the wording depends on whether there
    // are any to point to.
    if (m_connections.count == 0) {
        column->addSpacing(12);
        auto* none = new GraphPanelText(
            possible.isEmpty() ? QStringLiteral("No established connections yet")
                               : QStringLiteral("No established connections yet. Possible matches are below."),
            TextStyle::make(12, 400), &AppColors::textSecondary, 3, body);
        none->setObjectName(QStringLiteral("graphNoConnections"));
        column->addWidget(none);
        column->addSpacing(12);
    }

    if (!possible.isEmpty()) {
        column->addSpacing(16);
        // The total is taken before the cut, since both the section's count and the button name
        // the full number.
        const qsizetype total = possible.size();
        // Seven suggestions give five rows and "Show all 7". Exactly five are not over the limit,
        // so they all show without a button.
        const bool cut = !m_showAll && total > kItemPanelPossibleLimit;
        if (cut)
            possible = possible.mid(0, kItemPanelPossibleLimit);
        QList<QWidget*> rows;
        for (const LinkedEntity& entity : std::as_const(possible)) {
            // A divider goes before each row but the first, so none precedes the first row or
            // follows the last.
            if (!rows.isEmpty())
                rows << new GraphPanelDivider;
            const QString id = entity.id();
            const GraphEdge* edge = nullptr;
            // Looks the edge up again because the entity carries its source kind only as a word.
            // Only the resulting flag goes into the press action, not the pointer.
            for (const GraphEdge& e : std::as_const(m_connections.possible))
                if (e.linkId == id)
                    edge = &e;
            const bool structural = edge && edge->sourceKind == EdgeSourceKind::structural;
            // Rebuilds the far node's key from its own id, not from the received one. For type
            // "task", node id "a" and received id "a-3", canonicalId is "a" and the key "task:a".
            // Without a canonical id the two are equal, so entityId serves.
            const QString farKey =
                entity.entityType() + QLatin1Char(':') + entity.canonicalId().value_or(entity.entityId());
            ProviderContainer* container = &m_container;
            auto* row = new PossibleConnectionRow(
                entity, [this, id] { judge(id, true); }, [this, id] { judge(id, false); },
                [this, container, id, structural, farKey] {
                    // As with the neighbour rows, a structural relation is followed without a log
                    // entry.
                    if (!structural)
                        if (std::shared_ptr<InteractionLogger> logger = container->read(interactionsLoggerProvider))
                            logger->recordClick(id);
                    goToNode(farKey);
                });
            row->setObjectName(QStringLiteral("graph-possible:") + id);
            rows << row;
        }
        if (cut) {
            auto* more = new DialogTextButton(QStringLiteral("Show all ") + QString::number(total), std::nullopt,
                                              [this] { showAllPossible(); });
            more->setObjectName(QStringLiteral("graph-show-all"));
            more->setMinimumSize(44, 44);
            rows << more;
        }
        // The section gets the full total rather than the number of rows, because the list also
        // holds dividers and perhaps the button.
        auto* section = new PossiblyRelatedSection(int(total), rows, body);
        section->setObjectName(QStringLiteral("graph-possible:") + key);
        column->addWidget(section);
    }
    // Takes the spare height, so a short body stays at the top of the panel.
    column->addStretch(1);

    m_scroll->setWidget(body); // deletes the previous body
    m_body = body;
    // Rebuilds for the same item, such as after a verdict or a density change, keep the reader's
    // place. The bar limits the value to its range if the new body is shorter.
    if (sameItem)
        m_scroll->verticalScrollBar()->setValue(scrolled);
}

// Starts the confirm or reject flow for one suggestion and returns at once. The entity is resolved
// first, from the lists as they stand, because hiding the link removes its edge from
// m_connections. An unknown link id, or one whose far node is missing, does nothing.
void GraphNodeDetailPanel::judge(const QString& linkId, bool confirming) {
    std::optional<LinkedEntity> entity;
    for (const GraphEdge& edge : std::as_const(m_connections.possible))
        if (edge.linkId == linkId)
            entity = graphPossibleMatchEntity(edge, m_node.key(), m_connections.nodesByKey);
    if (!entity)
        return;

    // The send step looks the edge up in the graph given when it runs: hiding the suggestion must not hide it
    // from its own send.
    QPointer<GraphNodeDetailPanel> self(this);
    // Held weakly so that a waiting flow does not keep the mutations alive;
    // sendGraphSuggestionFeedback locks it when the send starts.
    std::weak_ptr<LinkMutations> weak =
        std::static_pointer_cast<LinkMutations>(m_container.read(linkMutationsProvider.notifier()).shared_from_this());
    SuggestionActionRunner runner;
    runner.toasts = LinkToastChannel(m_container);
    runner.send = [self, weak](LinkedEntity suggestion, RelationshipVerdict verdict) {
        std::optional<GraphEdge> edge;
        if (self) {
            // The empty set stands for "nothing hidden", so the edge is found although m_hidden
            // holds its id by now. The graph is the one the panel has at that moment, so a link
            // dropped by a setGraph in between is not found and the send fails.
            const GraphItemConnections all = graphItemConnections(self->m_graph, self->m_node.key(), {});
            for (const GraphEdge& e : all.possible)
                if (e.linkId == suggestion.id())
                    edge = e;
        }
        return sendGraphSuggestionFeedback(weak, std::move(edge), suggestion.id(), verdict);
    };
    // hide and restore undo each other through m_hidden. Each rebuilds at once, so the row goes or
    // comes back together with the count and the "Show all" button.
    auto hide = [self, linkId] {
        if (!self)
            return;
        self->m_hidden.insert(linkId);
        self->rebuild();
    };
    auto restore = [self, linkId] {
        if (!self)
            return;
        self->m_hidden.remove(linkId);
        self->rebuild();
    };
    auto flow = confirming ? confirmSuggestion(runner, *entity, hide, restore)
                           : rejectSuggestion(runner, *entity, hide, restore);
    // Nothing waits for the flow here, so the outcome does not come back to the caller of judge.
    detach(std::move(flow), QStringLiteral("GraphNodeDetailPanel"));
}

Overlay* showGraphItemPanelSheet(QWidget* context, ProviderContainer& container, RouteNavigator* navigator,
                                 GraphNode node, GraphData graph,
                                 std::function<void(std::optional<QString>)> onClosed) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("graphItemPanelSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // The callbacks need the overlay before it exists, so they share this holder, which is filled
    // after the sheet is shown. It has to live as long as they may run, and is freed when the
    // overlay is destroyed.
    auto* overlayHolder = new QPointer<Overlay>;
    GraphNodeDetailPanel::Callbacks callbacks;
    // In the sheet, going to a node only closes it with that node's key; the move itself is left
    // to onClosed.
    callbacks.goToNode = [overlayHolder](const QString& key) {
        if (*overlayHolder)
            (*overlayHolder)->close(key);
    };
    callbacks.close = [overlayHolder] {
        if (*overlayHolder)
            (*overlayHolder)->close();
    };
    auto* panel = new GraphNodeDetailPanel(container, navigator, std::move(node), std::move(graph),
                                           std::move(callbacks), content);
    column->addWidget(panel);

    OverlayOptions options;
    options.sheetHeights = OverlayOptions::SheetHeights{.min = 0.3, .initial = 0.5, .max = 0.85};
    Overlay* overlay = OverlayHost::of(context)->showBottomSheet(content, options);
    *overlayHolder = overlay;
    QObject::connect(overlay, &QObject::destroyed, [overlayHolder] { delete overlayHolder; });
    QPointer<QWidget> guard(context);
    // A QString result is the key of the node to go to. Another result, as from a plain close,
    // arrives as none. With context as the receiver, nothing is reported once it is gone.
    QObject::connect(overlay, &Overlay::finished, context,
                     [guard, onClosed = std::move(onClosed)](const QVariant& result, bool) {
                         if (!guard || !onClosed)
                             return;
                         if (result.typeId() == QMetaType::QString)
                             onClosed(result.toString());
                         else
                             onClosed(std::nullopt);
                     });
    return overlay;
}

} // namespace korvella

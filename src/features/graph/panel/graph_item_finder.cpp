/*
 * Shows a searchable list of graph nodes in a dialog and reports the chosen key, or none. The
 * constructor fixes the order once; typing runs setQuery, which rebuilds the rows by filtering
 * that order, and Enter picks the first match from the same order. A row press, Enter and the
 * close button end in choose or closeWithoutChoice, which share the m_closed flag so the close
 * callback runs at most once. showGraphItemFinder wires that callback to the overlay, and the
 * overlay's finished signal carries the result on to the caller.
 */
#include "features/graph/panel/graph_item_finder.h"

#include "features/connections/link_presentation.h"
#include "features/graph/panel/graph_item_connections.h"
#include "features/graph/panel/graph_panel_parts.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/search/pressable_control.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

constexpr char32_t kFinderCloseGlyph = 0xE16A;
constexpr char32_t kFinderCheckGlyph = 0xE156;

// One node of the finder: kind icon, title, the kind and connections line, a check on the selected node.
class GraphFinderRow : public PressableControl {
public:
    // m_detail is computed from m_node, not from the moved-from parameter, so m_node has to stay
    // declared before it.
    GraphFinderRow(GraphNode node, bool selected, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_node(std::move(node))
        , m_selected(selected)
        , m_detail(graphFinderRowDetail(m_node)) {
        setObjectName(QStringLiteral("graph-node-browser:") + m_node.key());
        setAccessibleName(graphFinderRowAccessibleText(m_node));
        setMinimumHeight(52);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {320, 52}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        if (pressed() || hovered() || keyboardFocus()) {
            QColor fill = colors.textSecondary;
            fill.setAlphaF(pressed() ? 0.12 : 0.06);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 8, 8);
        }
        IconPainter::paint(painter, QRectF(16, 16, 20, 20), entityKindIcon(m_node.type), 20,
                           entityKindColor(m_node.type));
        // The selected row gives up room for its check. At a width of 320 the text ends at 276
        // instead of 304, and the check starts at 280.
        const double right = m_selected ? width() - 44 : width() - 16;
        const QFont title = TextStyle::make(14, 600).font();
        const QFont small = TextStyle::make(12, 400).font();
        painter.setFont(title);
        painter.setPen(colors.textPrimary);
        const QRectF titleBox(48, 7, right - 48, 20);
        painter.drawText(titleBox, Qt::AlignLeading | Qt::AlignVCenter,
                         QFontMetricsF(title).elidedText(m_node.title, Qt::ElideRight, titleBox.width()));
        painter.setFont(small);
        painter.setPen(colors.textSecondary);
        const QRectF detailBox(48, 27, right - 48, 18);
        painter.drawText(detailBox, Qt::AlignLeading | Qt::AlignVCenter,
                         QFontMetricsF(small).elidedText(m_detail, Qt::ElideRight, detailBox.width()));
        if (m_selected)
            IconPainter::paint(painter, QRectF(width() - 40, 16, 20, 20), kFinderCheckGlyph, 20, accentColor);
    }

private:
    GraphNode m_node;
    bool m_selected;
    QString m_detail;
};

} // namespace

// m_order is declared before m_selected, so the sort reads selectedKey before the move empties it.
// Swapping the two members would break that.
GraphItemFinder::GraphItemFinder(QList<GraphNode> nodes, std::optional<QString> selectedKey,
                                 std::function<void(std::optional<QString>)> onClose, QWidget* parent)
    : QWidget(parent)
    , m_order(graphFinderOrder(std::move(nodes), selectedKey))
    , m_selected(std::move(selectedKey))
    , m_onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("graphItemFinder"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(
        new GraphPanelText(QStringLiteral("Find an item"), TextStyle::make(18, 700), &AppColors::textPrimary, 1, this));
    auto* count = new GraphPanelText(QString::number(m_order.size()) + QStringLiteral(" visible items"),
                                     TextStyle::make(12, 400), &AppColors::textSecondary, 1, this);
    count->setObjectName(QStringLiteral("graphItemFinderCount"));
    titles->addWidget(count);
    header->addLayout(titles, 1);
    auto* close = new IconButton(
        kFinderCloseGlyph, 20, QSize(44, 44), QStringLiteral("Close item finder"), [this] { closeWithoutChoice(); },
        this);
    close->setToolTip(QStringLiteral("Close item finder"));
    close->setObjectName(QStringLiteral("graphItemFinderClose"));
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("graph-node-browser-search"));
    m_search->setPlaceholderText(QStringLiteral("Search visible items"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(40);
    // setQuery can be reached from typing and from code; both end in the same filter.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { submit(); });
    column->addWidget(m_search);
    // The dialog hands its focus to the field, so it opens with the caret there (not on Close, which a typed
    // space would press).
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_search);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    scroll->setWidget(m_rows);
    column->addWidget(scroll, 1);
    m_empty = new GraphPanelText(QStringLiteral("No matching items"), TextStyle::make(13, 400),
                                 &AppColors::textSecondary, 1, this);
    m_empty->setObjectName(QStringLiteral("graphItemFinderEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty);
    // Runs last because it needs the rows layout and the empty text created above.
    rebuildRows();
}

void GraphItemFinder::setQuery(const QString& query) {
    if (query == m_query)
        return;
    // m_query is stored before setText, because setText emits textChanged and comes back into this
    // method. The nested call then finds an equal query and returns, so the rows are built once.
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    rebuildRows();
}

// Searches m_order with the test that the rows use, so it picks the top row. An empty query
// matches every node, so Enter then chooses the selected node if it is in the list, otherwise the
// first by title.
void GraphItemFinder::submit() {
    const auto first = std::find_if(m_order.cbegin(), m_order.cend(),
                                    [&](const GraphNode& node) { return graphFinderMatches(node, m_query); });
    if (first != m_order.cend())
        choose(first->key());
}

void GraphItemFinder::choose(const QString& nodeKey) {
    if (m_closed)
        return;
    // Set before the callback, so a call that comes back in while closing does nothing.
    m_closed = true;
    if (m_onClose)
        m_onClose(nodeKey);
}

void GraphItemFinder::closeWithoutChoice() {
    if (m_closed)
        return;
    m_closed = true;
    if (m_onClose)
        m_onClose(std::nullopt);
}

QStringList GraphItemFinder::shownKeys() const {
    QStringList keys;
    for (const GraphNode& node : m_order)
        if (graphFinderMatches(node, m_query))
            keys << node.key();
    return keys;
}

bool GraphItemFinder::showsNoMatches() const {
    // isHidden reads the widget's own flag, so the answer is right even before the dialog is on
    // screen, when isVisible would be false.
    return !m_empty->isHidden();
}

// A finder without a parent is its own window and has no host to measure, so 800 stands in. A host
// 500 high gives 436; one 280 high gives 216, raised to 240.
QSize GraphItemFinder::sizeHint() const {
    const QWidget* host = window() != this ? window() : nullptr;
    const int screenHeight = host ? host->height() : 800;
    return {520, std::clamp(screenHeight - 64, 240, 560)};
}

void GraphItemFinder::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
}

void GraphItemFinder::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_search->setFocus(Qt::OtherFocusReason);
}

void GraphItemFinder::rebuildRows() {
    // The trailing stretch is an item without a widget; deleting its null pointer does nothing.
    // Taking the items out first leaves the layout empty for the new rows.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int shown = 0;
    for (const GraphNode& node : std::as_const(m_order)) {
        if (!graphFinderMatches(node, m_query))
            continue;
        const QString key = node.key();
        // The row captures its own copy of the key. With no selection the comparison is false, so
        // no row gets a check.
        m_rowsLayout->addWidget(new GraphFinderRow(
            node, m_selected == key, [this, key] { choose(key); }, m_rows));
        ++shown;
    }
    // The stretch takes the spare height, which keeps a short list at the top.
    m_rowsLayout->addStretch(1);
    m_empty->setHidden(shown > 0);
    // The rows widget sits in the scroll area's viewport, so two steps up reach the scroll area
    // itself. It gives its place to the empty text when nothing matches; wrapping the rows in
    // another widget would break this climb.
    m_rows->parentWidget()->parentWidget()->setHidden(shown == 0);
}

Overlay* showGraphItemFinder(QWidget* context, QList<GraphNode> nodes, std::optional<QString> selectedKey,
                             std::function<void(std::optional<QString>)> onChosen) {
    // The close callback has to exist before the overlay does, so both share a holder that is
    // filled after showDialog. The QPointer turns null when the overlay is destroyed, and a late
    // close is then ignored.
    auto overlayRef = std::make_shared<QPointer<Overlay>>();
    auto* finder =
        new GraphItemFinder(std::move(nodes), std::move(selectedKey), [overlayRef](std::optional<QString> key) {
            if (!*overlayRef)
                return;
            if (key)
                (*overlayRef)->close(*key);
            else
                (*overlayRef)->close();
        });
    const int windowHeight = context->window()->height();
    finder->setMaximumWidth(520);
    // The same limits as sizeHint, but measured on the context's window, since the finder has no
    // parent yet.
    finder->setFixedHeight(std::clamp(windowHeight - 64, 240, 560));
    Overlay* overlay = OverlayHost::of(context)->showDialog(finder);
    *overlayRef = overlay;
    QPointer<QWidget> guard(context);
    // With context as the receiver, Qt drops the connection when it is destroyed. A result that is
    // not a QString counts as no choice.
    QObject::connect(overlay, &Overlay::finished, context,
                     [guard, onChosen = std::move(onChosen)](const QVariant& result, bool) {
                         if (!guard || !onChosen)
                             return;
                         if (result.typeId() == QMetaType::QString)
                             onChosen(result.toString());
                         else
                             onChosen(std::nullopt);
                     });
    return overlay;
}

} // namespace korvella

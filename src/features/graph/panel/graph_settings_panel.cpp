/*
 * Builds the graph's settings panel and opens it in an overlay. The check boxes hold no state of
 * their own: a click writes to the container, the container calls the listeners, and refresh()
 * reads the three providers back into the boxes, so a change made elsewhere shows up here too. The
 * close button and "Done" run one shared callback, which showGraphSettingsPanel() fills with
 * closing the overlay. Nothing is collected for a later save, so closing has nothing to apply.
 */
#include "features/graph/panel/graph_settings_panel.h"

#include "core/state/provider_container.h"
#include "data/models/graph_edges.h"
#include "features/connections/link_presentation.h"
#include "features/graph/graph_view_state.h"
#include "features/graph/panel/graph_panel_parts.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/rows/themed_check_box.h"
#include "shared/components/search/icon_button.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kSettingsCloseGlyph = 0xE16A;

// A row of the settings list: an optional leading icon, title and subtitle, the control at the end.
QWidget* graphSettingsRow(QWidget* lead, const QString& title, const QString& subtitle, QCheckBox* control,
                          QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(12);
    // Without a leading icon the text starts at the row's edge, as the two switches below the
    // divider do.
    if (lead)
        line->addWidget(lead);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(new GraphPanelText(title, TextStyle::make(14, 500), &AppColors::textPrimary, 1, row));
    if (!subtitle.isEmpty())
        text->addWidget(new GraphPanelText(subtitle, TextStyle::make(12, 400), &AppColors::textSecondary, 2, row));
    // The stretch gives the text all spare width, which pushes the control to the row's end.
    line->addLayout(text, 1);
    // The boxes are created without a parent; from here the row owns them, and they go when the
    // list goes.
    control->setParent(row);
    // The visible title is a separate widget, so the box needs the name itself for a screen reader
    // to tell which row it belongs to.
    control->setAccessibleName(title);
    line->addWidget(control);
    return row;
}

} // namespace

GraphSettingsPanel::GraphSettingsPanel(ProviderContainer& container, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("graphSettingsPanel"));
    // sizeHint() asks for 560 in height; this bound lets a taller overlay stretch the panel by 100
    // px more and no further.
    setMaximumSize(420, 660);
    // An empty std::function throws when called, so a panel made without a callback must skip the
    // call.
    auto close = [this] {
        if (m_onClose)
            m_onClose();
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->addWidget(new GraphPanelText(QStringLiteral("Connections settings"), TextStyle::make(22, 700),
                                         &AppColors::textPrimary, 1, this),
                      1);
    auto* closeButton =
        new IconButton(kSettingsCloseGlyph, 20, QSize(44, 44), QStringLiteral("Close settings"), close, this);
    closeButton->setToolTip(QStringLiteral("Close settings"));
    closeButton->setObjectName(QStringLiteral("graphSettingsClose"));
    header->addWidget(closeButton);
    column->addLayout(header);
    column->addWidget(new GraphPanelText(QStringLiteral("Choose what appears without changing your saved connections."),
                                         TextStyle::make(12, 400), &AppColors::textSecondary, 3, this));
    column->addSpacing(16);

    auto* kindsRow = new QHBoxLayout;
    kindsRow->setSpacing(8);
    kindsRow->addWidget(new GraphPanelText(QStringLiteral("Item types"), TextStyle::make(12, 600, 0.5),
                                           &AppColors::textPrimary, 1, this));
    // "Show all" and "Hide all" leave the boxes alone: they change the filters in the container,
    // and the listener at the end of the constructor brings the boxes into line.
    auto* showAll = new DialogTextButton(
        QStringLiteral("Show all"), std::nullopt, [this] { showAllGraphKinds(m_container); }, this);
    showAll->setObjectName(QStringLiteral("graphSettingsShowAll"));
    auto* hideAll = new DialogTextButton(
        QStringLiteral("Hide all"), std::nullopt, [this] { hideAllGraphKinds(m_container); }, this);
    hideAll->setObjectName(QStringLiteral("graphSettingsHideAll"));
    m_showAll = showAll;
    m_hideAll = hideAll;
    kindsRow->addWidget(showAll);
    kindsRow->addWidget(hideAll);
    kindsRow->addStretch(1);
    column->addLayout(kindsRow);

    // The list scrolls by itself between the header and the bottom row, so "Close", "Reset
    // filters" and "Done" stay in reach however many kinds there are.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the list follow the viewport's width; otherwise it would keep its own size and the
    // controls would not sit at the panel's edge.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const QString& kind : graphNodeKinds()) {
        auto* icon = new IconView(entityKindIcon(kind), 18);
        icon->setColor(entityKindColor(kind));
        auto* check = new ThemedCheckBox;
        check->setObjectName(QStringLiteral("graphSettingsKind:") + kind);
        // clicked, not toggled: setChecked() in refresh() emits toggled but not clicked, so
        // bringing a box into line with the state does not write to the state again.
        connect(check, &QCheckBox::clicked, this, [this, kind] { toggleGraphKind(m_container, kind); });
        // Keyed by kind for refresh() and kindCheck(); a kind that is not in the hash gives a null
        // pointer there.
        m_kindChecks.insert(kind, check);
        rows->addWidget(graphSettingsRow(icon, graphKindPluralLabel(kind), {}, check, list));
    }
    rows->addWidget(new GraphPanelDivider(list));
    m_onlyConnected = new ThemedCheckBox;
    m_onlyConnected->setObjectName(QStringLiteral("graphSettingsOnlyConnected"));
    // The two switches write the value the click produced, while a kind box asks for its kind to
    // be flipped in the shared set.
    connect(m_onlyConnected, &QCheckBox::clicked, this,
            [this](bool on) { m_container.read(graphShowOnlyConnectedProvider.notifier()).setState(on); });
    rows->addWidget(graphSettingsRow(nullptr, QStringLiteral("Only connected items"),
                                     QStringLiteral("Hide items with no visible links"), m_onlyConnected, list));
    m_showWeak = new ThemedCheckBox;
    m_showWeak->setObjectName(QStringLiteral("graphSettingsShowWeak"));
    connect(m_showWeak, &QCheckBox::clicked, this,
            [this](bool on) { m_container.read(graphShowWeakProvider.notifier()).setState(on); });
    rows->addWidget(graphSettingsRow(nullptr, QStringLiteral("Show weaker connections"),
                                     QStringLiteral("Adds lower-confidence established links"), m_showWeak, list));
    // Takes up the spare height, so a short list keeps its rows together at the top.
    rows->addStretch(1);
    // Hands the list, made without a parent, over to the scroll area, which owns it from now on.
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    column->addSpacing(8);

    auto* bottom = new QHBoxLayout;
    auto* reset = new DialogTextButton(
        QStringLiteral("Reset filters"), std::nullopt, [this] { resetGraphFilters(m_container); }, this);
    reset->setObjectName(QStringLiteral("graphSettingsReset"));
    m_reset = reset;
    bottom->addWidget(reset);
    bottom->addStretch(1);
    auto* done = new DialogTextButton(QStringLiteral("Done"), accentColor, close, this);
    done->setObjectName(QStringLiteral("graphSettingsDone"));
    m_done = done;
    bottom->addWidget(done);
    column->addLayout(bottom);

    // The callbacks capture this, so the subscriptions are kept in a member that lasts no longer
    // than the panel. Each one ignores the value it is given, as refresh() reads all three
    // providers anyway.
    m_watches.push_back(m_container.listen(graphFiltersProvider, [this](const QSet<QString>&) { refresh(); }));
    m_watches.push_back(m_container.listen(graphShowWeakProvider, [this](const bool&) { refresh(); }));
    m_watches.push_back(m_container.listen(graphShowOnlyConnectedProvider, [this](const bool&) { refresh(); }));
    // The boxes are created unchecked; this gives them the current state before the panel is first
    // shown.
    refresh();
}

GraphSettingsPanel::~GraphSettingsPanel() = default;

QSize GraphSettingsPanel::sizeHint() const {
    return {420, 560};
}

void GraphSettingsPanel::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
}

void GraphSettingsPanel::refresh() {
    // The set holds the kinds that are shown, not those hidden: with an empty set every kind box
    // is unchecked.
    const QSet<QString> kinds = m_container.read(graphFiltersProvider);
    for (auto it = m_kindChecks.cbegin(); it != m_kindChecks.cend(); ++it)
        it.value()->setChecked(kinds.contains(it.key()));
    m_onlyConnected->setChecked(m_container.read(graphShowOnlyConnectedProvider));
    m_showWeak->setChecked(m_container.read(graphShowWeakProvider));
}

Overlay* showGraphSettingsPanel(QWidget* context, ProviderContainer& container) {
    // The panel needs its close callback before the overlay exists. The callback therefore shares
    // a holder that is filled once the overlay has been opened; the QPointer inside turns null
    // when the overlay is deleted, so a late call does nothing.
    auto overlayRef = std::make_shared<QPointer<Overlay>>();
    auto* panel = new GraphSettingsPanel(container, [overlayRef] {
        if (*overlayRef)
            (*overlayRef)->close();
    });
    OverlayHost* host = OverlayHost::of(context);
    const QWidget* window = host->window();
    Overlay* overlay = nullptr;
    // A window 600 px wide gets the dialog, one of 599 px the sheet. The choice is made once, on
    // opening, and is not revisited when the window is resized.
    if (window->width() >= 600) {
        overlay = host->showDialog(panel);
    } else {
        OverlayOptions options;
        // Equal minimum, initial and maximum leave the sheet a single height: 680 px in a window
        // 800 px high.
        options.sheetHeights = OverlayOptions::SheetHeights{.min = 0.85, .initial = 0.85, .max = 0.85};
        overlay = host->showBottomSheet(panel, options);
    }
    *overlayRef = overlay;
    return overlay;
}

} // namespace korvella

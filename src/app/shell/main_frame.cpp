/*
 * Lays out the window's content in one of two forms, chosen by width, around a page that outlives
 * the swap between them. MainFrame keeps the page and its location; applyLayout builds the title
 * bar and a WideFrame or CompactFrame and hands the page on. In the wide form, keys and buttons
 * only flip flags in the container: the watch on the sidebar flag starts the animation, and each
 * step of it runs relayout, which derives the children's places from the sidebar's current width.
 * The assistant sheet and the scratch pad lie outside the column, so their geometry and stacking
 * are set by hand.
 */
#include "app/shell/main_frame.h"

#include "app/app_router.h"
#include "app/shell/compact_frame.h"
#include "app/shell/desktop_sidebar.h"
#include "app/shell/detail_panel.h"
#include "app/shell/first_frame_probe.h"
#include "app/shell/global_shortcuts.h"
#include "app/shell/nav_destinations.h"
#include "app/shell/panel_flags.h"
#include "app/shell/title_bar.h"
#include "core/state/watch.h"
#include "features/assistant/panel/assistant_entry_button.h"
#include "features/assistant/panel/assistant_panel.h"
#include "features/notes/scratch_pad_overlay.h"
#include "features/notes/scratch_pad_providers.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t expandGlyph = 0xE15F;

// Makes two shortcuts for the key, each with its own copy of the action. They are children of the
// frame and go with it when the layout is swapped. The context lets them fire only while the focus
// is on the frame or inside it, which is why the wide frame accepts focus and applyLayout gives
// it.
void bindBoth(QWidget* frame, Qt::Key key, std::function<void()> action) {
    for (auto modifier : {Qt::ControlModifier, Qt::MetaModifier}) {
        auto* shortcut = new QShortcut(QKeySequence(modifier | key), frame);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(true);
        QObject::connect(shortcut, &QShortcut::activated, frame, action);
    }
}

} // namespace

WideFrame::WideFrame(ProviderContainer& container, AppRouter& router, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_box(new QWidget(this))
    , m_host(new DetailPanelHost(container, nullptr, this))
    , m_assistant(new AssistantPanelDock(container, &router, this))
    , m_entry(new AssistantEntryButton(container, this))
    , m_extent(new AnimationController(this, std::chrono::milliseconds(200), std::nullopt, 1.0)) {
    setObjectName(QStringLiteral("wideFrame"));
    setFocusPolicy(Qt::StrongFocus);
    // Shared by the sidebar, the expand button and the B chord. It changes only the container's
    // state; the watch below turns that into movement, so the three cannot disagree.
    auto toggle = [this] { m_container.read(sidebarStateProvider.notifier()).toggle(); };
    m_sidebar = new DesktopSidebar(container, &router, toggle, m_box);
    m_expand = new IconButton(expandGlyph, 18, QSize(34, 34), QStringLiteral("Expand sidebar (Ctrl+B)"), toggle, this);
    m_expand->setObjectName(QStringLiteral("sidebarExpandButton"));
    m_expand->setToolTip(QStringLiteral("Expand sidebar (Ctrl+B)"));
    connect(m_extent, &AnimationController::valueChanged, this, [this](double value) {
        relayout();
        emit sidebarExtentChanged(value);
    });
    connect(m_assistant, &AssistantPanelDock::boxWidthChanged, this, [this] { relayout(); });
    connect(m_entry, &AssistantEntryButton::placementChanged, this, [this] { relayout(); });

    bindBoth(this, Qt::Key_B, toggle);
    bindBoth(this, Qt::Key_Backslash, [this] { m_container.read(detailPanelVisibleProvider.notifier()).toggle(); });
    bindBoth(this, Qt::Key_J, [this] { m_container.read(aiPanelProvider.notifier()).toggle(); });
    // Ctrl+K is the keyboard layer's in both layouts: a second binding here would make it ambiguous.

    m_collapsedState = watch(container, sidebarStateProvider, this, [this](bool collapsed) {
        // Uses the animation and, through relayout, the sidebar and the expand button, so the
        // watch is set up after all of these are made.
        const bool changed = collapsed != m_collapsed;
        m_collapsed = collapsed;
        // A repeated state with the animation already at its end needs no work. With the same
        // state but a value still between the ends, the run towards that end is started again.
        if (!changed && m_extent->value() == (collapsed ? 0.0 : 1.0))
            return;
        if (collapsed)
            m_extent->reverse();
        else
            m_extent->forward();
        relayout();
    });
}

// Applies the curve to the controller's value. sidebarExtentChanged carries the value before the
// curve, so a listener that has to match the drawn sidebar reads this method.
double WideFrame::sidebarExtent() const {
    static const Curve curve = Curves::easeInOut();
    return curve.transform(m_extent->value());
}

int WideFrame::sidebarBoxWidth() const {
    return qRound(DesktopSidebar::fixedWidth * sidebarExtent());
}

void WideFrame::setPage(QWidget* page, const QString& location) {
    m_sidebar->setLocation(location);
    // The host takes its place for this frame's size first, so the page it places gets its real size at once.
    relayout();
    m_host->setPage(page, location);
}

void WideFrame::resizeEvent(QResizeEvent*) {
    relayout();
}

// Places the children from left to right: box, divider, host, dock. In a frame 1000 wide with the
// sidebar open and a dock of 300, the box is 260, the divider 1 and the host 439 at x = 261, so
// the dock starts at 700. Collapsed, box and divider are both 0 and the host gets 700.
void WideFrame::relayout() {
    const int box = sidebarBoxWidth();
    m_box->setGeometry(0, 0, box, height());
    // The sidebar keeps its full width inside the clipping box, so it never reflows.
    m_sidebar->setGeometry(0, 0, DesktopSidebar::fixedWidth, height());
    const int divider = box > 0 ? 1 : 0;
    // The assistant's dock stands right of the detail panel host, at most the width the window allows it.
    m_assistant->setWindowWidth(window()->width());
    // The dock gets at most what the sidebar leaves: 300 - 260 - 1 = 39 in a frame 300 wide, and
    // the host is then 0. The lower bound keeps widths from going negative.
    const int dock = std::min(m_assistant->boxWidth(), std::max(0, width() - box - divider));
    const int hostWidth = std::max(0, width() - box - divider - dock);
    m_host->setGeometry(box + divider, 0, hostWidth, height());
    // Never hidden: its width animation runs on the frames of a shown view.
    m_assistant->setGeometry(box + divider + hostWidth, 0, dock, height());
    m_entry->setWindowWidth(window()->width());
    // Asks only whether the button itself is hidden, so it is also placed while the frame is not
    // yet on screen. It sits 24 pixels in from the host's right and bottom edges.
    if (m_entry->isVisibleTo(this)) {
        const QSize entry = m_entry->sizeHint();
        m_entry->setGeometry(box + divider + hostWidth - 24 - entry.width(), height() - 24 - entry.height(),
                             entry.width(), entry.height());
        m_entry->raise();
    }
    // While collapsing, the button waits until the box has no width left; on expanding it goes at
    // once, because m_collapsed is already false.
    const bool showExpand = m_collapsed && box == 0;
    m_expand->setVisible(showExpand);
    if (showExpand) {
        m_expand->move(box + divider + 8, 8);
        m_expand->raise();
    }
    update();
}

void WideFrame::paintEvent(QPaintEvent*) {
    noteMainFramePainted();
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    p.fillRect(rect(), colors.background);
    // The divider is painted in the one pixel column that relayout leaves free between the box and
    // the host.
    const int box = sidebarBoxWidth();
    if (box > 0)
        p.fillRect(QRect(box, 0, 1, height()), colors.border);
}

MainFrame::MainFrame(ProviderContainer& container, AppRouter& router, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router) {
    setObjectName(QStringLiteral("mainFrame"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    new GlobalShortcuts(container, this);
    // The present value is delivered at once too, so a pad that is already switched on appears
    // with the frame.
    m_scratchPadShown = container.listen(scratchPadVisibilityProvider, [this](bool shown) { showScratchPad(shown); },
                                         {.fireImmediately = true});
}

ScratchPadOverlay* MainFrame::scratchPadOverlay() const {
    return m_scratchPad;
}

void MainFrame::showScratchPad(bool shown) {
    if (shown && !m_scratchPad) {
        // Made afresh for every showing, so the card is centred again.
        m_scratchPad = new ScratchPadOverlay(m_container, this);
        m_scratchPad->setGeometry(rect());
        m_scratchPad->raise();
        m_scratchPad->show();
    } else if (!shown && m_scratchPad) {
        // Its own close may still be on the stack: it goes after this turn, saving what is pending.
        m_scratchPad->hide();
        m_scratchPad->deleteLater();
        // Cleared at once and not when the deletion happens, so a new showing in the same turn
        // builds a new overlay.
        m_scratchPad = nullptr;
    }
}

// Stores the page first, since applyLayout works from m_page and m_location. The old page is held
// in a QPointer because it may be destroyed along the way, and it is compared with the new one so
// that setting the same page again does not delete it.
void MainFrame::setPage(QWidget* page, const QString& location) {
    QPointer<QWidget> previous = m_page;
    m_page = page;
    m_location = location;
    if (!m_wide && !m_compact) {
        // Before the frame has its real width, a layout chosen now would be built twice at start-up.
        if (!testAttribute(Qt::WA_Resized)) {
            // The page waits hidden as a child of the frame until a resize or show event builds
            // the layout.
            if (page) {
                page->setParent(this);
                page->hide();
            }
            if (previous && previous != page)
                previous->deleteLater();
            return;
        }
        applyLayout();
    }
    if (m_wide)
        m_wide->setPage(page, location);
    if (m_compact) {
        m_compact->setPage(page, location);
        if (previous && previous != page)
            previous->deleteLater();
    }
}

void MainFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_wide && !m_compact)
        applyLayout();
}

void MainFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rebuilds only when the breakpoint is crossed or no layout exists yet: 640 to 580 swaps, 640
    // to 700 does not.
    if (isWideLayout(width()) != isWide() || (!m_wide && !m_compact))
        applyLayout();
    if (m_assistantSheet && m_compact) {
        // The sheet is not in the column, so it copies the compact frame's geometry; a pending
        // layout is carried out first to make that geometry current.
        layout()->activate();
        m_assistantSheet->setGeometry(m_compact->geometry());
    }
}

void MainFrame::applyLayout() {
    // The cast relies on the constructor having installed a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(layout());
    const bool wide = isWideLayout(width());
    // The page survives the swap; the flags live in the container. A page not yet in a layout goes straight in.
    const bool swapping = m_wide || m_compact;
    // Qt deletes children with their parent, so the page has to leave the old frame before that is
    // deleted below.
    if (m_page && swapping) {
        m_page->setParent(this);
        m_page->hide();
    }
    // Deleted at once and not later, so the column is empty and the new title bar comes first in
    // it. This must therefore not run from inside a handler of one of these widgets.
    delete m_titleBar;
    delete m_assistantSheet;
    delete m_wide;
    delete m_compact;
    m_wide = nullptr;
    m_compact = nullptr;
    m_assistantSheet = nullptr;
    m_titleBar = new WindowTitleBar(wide, this);
    column->addWidget(m_titleBar);
    if (wide) {
        m_wide = new WideFrame(m_container, m_router, this);
        connect(m_wide, &WideFrame::sidebarExtentChanged, m_titleBar,
                [this] { m_titleBar->setSidebarExtent(m_wide->sidebarExtent()); });
        // The signal reports only later changes, so the new title bar is given the starting extent
        // directly.
        m_titleBar->setSidebarExtent(m_wide->sidebarExtent());
        column->addWidget(m_wide, 1);
    } else {
        m_compact = new CompactFrame(m_container, &m_router, this);
        column->addWidget(m_compact, 1);
    }
    // The frame's parts get their real sizes before the page goes in, so it is laid out once, at its own size.
    if (testAttribute(Qt::WA_Resized))
        column->activate();
    if (m_wide) {
        m_wide->setPage(m_page, m_location);
        // Puts the focus inside the frame, without which its chords would not fire.
        m_wide->setFocus();
    } else {
        m_compact->setPage(m_page, m_location);
    }
    // Undoes the hiding done before the swap or while the page waited for a layout.
    if (m_page)
        m_page->show();
    if (m_compact) {
        m_assistantSheet = new AssistantPanelSheet(m_container, &m_router, this);
        m_assistantSheet->setGeometry(m_compact->geometry());
    }
    // Widgets made above are stacked over older siblings, so an open scratch pad has to be brought
    // back to the top.
    if (m_scratchPad)
        m_scratchPad->raise();
}

} // namespace korvella

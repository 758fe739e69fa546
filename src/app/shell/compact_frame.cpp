/*
 * Stacks the compact window: the page, a bottom bar under it, a floating button, and a drawer that
 * slides in from the left over a dimming scrim. The slide animation's value drives the motion:
 * each change reruns relayout(), which places the drawer, and the scrim takes its darkness from
 * the same value. Closing only reverses the animation and hands the focus back; both widgets are
 * hidden once it reports Dismissed. Scrim and drawer are created together on first use, so a
 * non-null m_drawer means that m_scrim exists too.
 */
#include "app/shell/compact_frame.h"

#include "app/shell/bottom_bar.h"
#include "app/shell/bottom_bar_config.h"
#include "app/shell/command_palette.h"
#include "app/shell/compact_drawer.h"
#include "app/shell/first_frame_probe.h"
#include "app/shell/nav_actions.h"
#include "core/state/watch.h"
#include "features/tasks/add_task_button.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/frames/compact_top_bar.h"
#include "shared/components/theme/app_colors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace korvella {

namespace {

// The dimmed window behind the open drawer; a click on it closes the drawer.
class DrawerScrim : public QWidget {
public:
    DrawerScrim(std::function<void()> onClick, const AnimationController* slide, QWidget* parent)
        : QWidget(parent)
        , m_onClick(std::move(onClick))
        , m_slide(slide) {
        setObjectName(QStringLiteral("drawerScrim"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The alpha follows the slide: 0 while closed, 69 halfway, 138 of 255 when fully open.
        p.fillRect(rect(), QColor(0, 0, 0, int(138 * m_slide->value())));
    }
    void mousePressEvent(QMouseEvent* event) override {
        // An accepted press stops here instead of travelling on to the frame as the parent widget.
        event->accept();
        if (m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
    const AnimationController* m_slide;
};

} // namespace

// The QPointer reads as null once the frame is destroyed, so both a dead and a hidden frame end in
// false.
bool CompactFrameKey::openDrawer() const {
    if (!m_frame || !m_frame->isVisible())
        return false;
    m_frame->openDrawer();
    return true;
}

CompactFrame::CompactFrame(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_slide(new AnimationController(this, std::chrono::milliseconds(drawerSlideMs))) {
    setObjectName(QStringLiteral("compactFrame"));
    m_bar = new BottomBarRow(
        container, [this](NavDestinationId destination) { openDestination(m_container, destination); }, this);
    m_addTask = new AddTaskButton(container, navigator, this);
    // Each step of the slide passes through relayout(), the one place that computes the drawer's x
    // from the animation value.
    connect(m_slide, &AnimationController::valueChanged, this, [this] { relayout(); });
    // Hiding waits for the end of the reverse slide; done in closeDrawer(), it would make the
    // drawer vanish at once.
    connect(m_slide, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
        if (status != AnimationStatus::Dismissed || !m_drawer)
            return;
        m_scrim->hide();
        m_drawer->hide();
    });
    compactFrameKey.m_frame = this;
    // Both watches call refreshBar(), which needs m_bar, so they come after the bar is created.
    m_config = watch(container, bottomBarConfigProvider, this, [this](const BottomBarState&) { refreshBar(); });
    m_editMode = watch(container, bottomBarEditModeProvider, this, [this](bool) { refreshBar(); });
}

CompactFrame::~CompactFrame() {
    // Another frame may have registered itself since; its entry must survive this one's
    // destruction.
    if (compactFrameKey.m_frame == this)
        compactFrameKey.m_frame = nullptr;
}

CompactDrawer* CompactFrame::drawer() {
    // Made the first time it is wanted: a start shows the page and the bar, never the drawer.
    if (!m_drawer) {
        m_scrim = new DrawerScrim([this] { closeDrawer(); }, m_slide, this);
        m_drawer = new CompactDrawer(
            m_container, [this] { closeDrawer(); }, this);
        // An explicit hide keeps the two from appearing along with the frame when it is shown.
        m_scrim->hide();
        m_drawer->hide();
        // setPage() only tells an existing drawer its location, so a new one has to catch up here.
        m_drawer->setLocation(m_location);
        relayout();
    }
    return m_drawer;
}

void CompactFrame::setPage(QWidget* page, const QString& location) {
    m_location = location;
    if (m_drawer)
        m_drawer->setLocation(location);
    refreshBar();
    if (m_page != page) {
        // The old page is detached, not deleted: it turns into a hidden top-level widget that this
        // frame no longer owns.
        if (m_page)
            m_page->setParent(nullptr);
        m_page = page;
        if (page) {
            // setParent() leaves a widget hidden, so show() has to follow it.
            page->setParent(this);
            page->show();
            // The floating button and the drawer stay above the page.
            m_addTask->raise();
            if (m_drawer) {
                m_scrim->raise();
                m_drawer->raise();
            }
        }
    }
    relayout();
}

// Reads both providers afresh instead of taking a watcher's argument, so setPage() and either
// watch can call it alike.
void CompactFrame::refreshBar() {
    const QList<NavDestinationId> items = m_container.read(bottomBarConfigProvider).items;
    m_bar->setItems(items, navDestinations::indexOfCurrentDestination(items, m_location),
                    m_container.read(bottomBarEditModeProvider));
}

void CompactFrame::openDrawer() {
    // The frame is the most recent compact page on screen.
    compactFrameKey.m_frame = this;
    drawer();
    m_drawerOpen = true;
    m_scrim->show();
    m_drawer->show();
    m_scrim->raise();
    m_drawer->raise();
    m_slide->forward();
    relayout();
    // The keys follow the drawer: Escape closes it and Tab walks its rows; the focus comes back on closing.
    QWidget* focused = QApplication::focusWidget();
    // When focus is already on one of the drawer's rows, neither the remembered widget nor the
    // focus changes, so opening twice keeps the widget from before the drawer.
    if (!m_drawer->isAncestorOf(focused))
        m_focusBeforeDrawer = focused;
    if (!m_drawer->isAncestorOf(focused))
        m_drawer->setFocus(Qt::OtherFocusReason);
}

void CompactFrame::closeDrawer() {
    if (!m_drawerOpen)
        return;
    // Cleared before the slide ends, so a second close during the animation returns early.
    m_drawerOpen = false;
    m_slide->reverse();
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused != m_drawer && !m_drawer->isAncestorOf(focused))
        return; // the focus moved on already (a row opened a dialog)
    // The remembered widget may have been destroyed, hidden or disabled in the meantime; the
    // frame's parent then takes the focus.
    if (m_focusBeforeDrawer && m_focusBeforeDrawer->isVisible() && m_focusBeforeDrawer->isEnabled())
        m_focusBeforeDrawer->setFocus(Qt::OtherFocusReason);
    else if (parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
    m_focusBeforeDrawer = nullptr;
}

// Qt passes a key that the focused child ignores up to its parents, which is how presses from the
// rows or the page arrive here.
void CompactFrame::keyPressEvent(QKeyEvent* event) {
    // Escape from anywhere in the frame (the drawer's rows, the page, the bar) closes the open drawer.
    if (m_drawerOpen && event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        event->accept();
        closeDrawer();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CompactFrame::event(QEvent* event) {
    // The page headers' top bars ask for the palette and the drawer, which this frame owns.
    if (event->type() == TopBarRequestEvent::type()) {
        switch (static_cast<TopBarRequestEvent*>(event)->request()) {
        case TopBarRequestEvent::Request::search:
            openCommandPalette(this);
            break;
        case TopBarRequestEvent::Request::menu:
            openDrawer();
            break;
        }
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void CompactFrame::resizeEvent(QResizeEvent*) {
    relayout();
}

void CompactFrame::relayout() {
    const int barTop = std::max(0, height() - BottomBarRow::barHeight);
    if (m_page)
        m_page->setGeometry(0, 0, width(), barTop);
    m_bar->setGeometry(0, barTop, width(), BottomBarRow::barHeight);
    m_addTask->place();
    if (!m_drawer)
        return;
    m_scrim->setGeometry(rect());
    // At least 56 pixels of scrim stay free for the closing click: a 400-wide frame gets the full
    // 304, a 320-wide one gets 264.
    const int drawerWidth = std::min(drawerMaxWidth, std::max(0, width() - 56));
    // At value 0 the drawer sits just outside the left edge, at 1 its x is 0; with a width of 304
    // and a value of 0.25, x is -228.
    const int x = qRound(-drawerWidth * (1 - m_slide->value()));
    m_drawer->setGeometry(x, 0, drawerWidth, height());
    // The scrim's geometry stays the same during a slide, so only an explicit update repaints it
    // with the new alpha.
    m_scrim->update();
}

void CompactFrame::paintEvent(QPaintEvent*) {
    noteMainFramePainted();
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

} // namespace korvella

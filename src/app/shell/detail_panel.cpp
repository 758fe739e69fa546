/*
 * Docks a side panel to the right of a page, with its visibility, width and content held in
 * providers. DetailPanelHost watches visibility and width, and its relayout divides the space
 * between page, panel and expand handle, or gives all of it to the page when the host is too
 * narrow. DetailPanelView watches the content and builds a new header and body when it changes. A
 * resize request from the panel goes to the width notifier, which limits it, keeps it for a
 * delayed save and passes it back to the host through the watch.
 */
#include "app/shell/detail_panel.h"

#include "app/app_router.h"
#include "core/state/watch.h"
#include "core/storage/preferences_store.h"
#include "features/notes/daily_note_notifier.h"
#include "features/notes/daily_note_panel.h"
#include "features/notes/note_detail_panel.h"
#include "features/onboarding/onboarding_controller.h"
#include "features/task_detail/task_detail_view.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {
// These code points lie in Unicode's Private Use Area, so they draw as icons only with the font
// that assigns them.
constexpr char32_t backGlyph = 0xE092;
constexpr char32_t todayGlyph = 0xE66A;
constexpr char32_t taskGlyph = 0xE646;
constexpr char32_t noteGlyph = 0xEE93;
constexpr char32_t openFullGlyph = 0xE45C;
constexpr char32_t collapseGlyph = 0xE15F;
constexpr char32_t detailPanelChevronGlyph = 0xE15E;
} // namespace

DetailPanelWidthNotifier::~DetailPanelWidthNotifier() = default;

// Returns 320 as the starting width; load, handed to afterBuild, replaces it when the preferences
// hold a width.
double DetailPanelWidthNotifier::build(Ref& ref) {
    // The timer is the notifier's own: it stops when the notifier goes.
    m_saveTimer = ref.read(shellTimersProvider)->createTimer([this] { save(m_pendingWidth); });
    afterBuild<DetailPanelWidthNotifier>(ref, [](DetailPanelWidthNotifier& self) { self.load(); });
    return 320;
}

// With no store, no stored value or a failed read, the state stays as build left it.
void DetailPanelWidthNotifier::load() {
    if (!mounted())
        return;
    auto* store = ref().container().read(appPreferencesProvider);
    if (!store)
        return;
    try {
        // A stored width outside the present limits is pulled to the nearest one before it reaches
        // the panel.
        if (auto stored = store->getDouble(QString::fromLatin1(preferenceKey)))
            setState(std::clamp(*stored, minWidth, maxWidth));
    } catch (const std::exception&) {
        // A value of another type leaves 320.
    }
}

// Called from the timer, so it checks again that the notifier is still mounted and that there is a
// store.
void DetailPanelWidthNotifier::save(double width) {
    if (!mounted())
        return;
    if (auto* store = ref().container().read(appPreferencesProvider))
        store->setDouble(QString::fromLatin1(preferenceKey), width);
}

void DetailPanelWidthNotifier::setWidth(double requested, double maximum) {
    // std::clamp needs its lower bound to be no greater than its upper one. If the caller's
    // maximum falls below minWidth, both bounds become minWidth and so does the result.
    const double next = std::clamp(requested, minWidth, std::max(minWidth, maximum));
    // An unchanged width neither sets the state nor starts the timer, as when a drag goes on past
    // the limit.
    if (next == state())
        return;
    setState(next);
    m_pendingWidth = next;
    // The state changes at once so the panel follows the pointer; only the write to the
    // preferences waits for the timer.
    if (m_saveTimer)
        m_saveTimer->start(std::chrono::milliseconds(300));
}

// ---- DetailPanelExpandHandle

DetailPanelExpandHandle::DetailPanelExpandHandle(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("detailPanelExpandHandle"));
    setAccessibleName(QStringLiteral("Expand detail panel"));
    setToolTip(QStringLiteral("Show the detail panel"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QRect DetailPanelExpandHandle::tabRect() const {
    // The extra 1 shifts the tab away from the border line on the left edge: a tab 12 wide in a
    // strip 20 wide would start at x = 5.
    return QRect(QPoint((width() - tabSize.width()) / 2 + 1, (height() - tabSize.height()) / 2), tabSize);
}

void DetailPanelExpandHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // The whole strip takes the click; the tab in its middle is what the eye finds.
    p.fillRect(rect(), m_hovering ? colors.surfaceSunken : colors.surface);
    p.fillRect(QRect(0, 0, 1, height()), m_hovering ? colors.borderStrong : colors.border);
    // Moving the outline in by half a pixel puts the 1 wide pen on whole pixels and keeps it
    // inside the tab.
    const QRectF tab = QRectF(tabRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_hovering ? colors.borderStrong : colors.border, 1));
    p.setBrush(m_hovering ? colors.surface : colors.surfaceSunken);
    p.drawRoundedRect(tab, 6, 6);
    IconPainter::paint(p, tab, detailPanelChevronGlyph, 16, m_hovering ? accentColor : colors.textSecondary);
}

void DetailPanelExpandHandle::mouseReleaseEvent(QMouseEvent* event) {
    // The release must fall inside the strip, so pressing and then sliding off abandons the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void DetailPanelExpandHandle::enterEvent(QEnterEvent*) {
    m_hovering = true;
    update();
}

void DetailPanelExpandHandle::leaveEvent(QEvent*) {
    m_hovering = false;
    update();
}

// ---- DetailPanelView

QString DetailPanelView::backLabel(const DetailPanelContent& content, const QString& location) {
    switch (content.kind) {
    case DetailPanelContent::Kind::todayNote:
        // An empty label tells show to leave out the back button: today's note is what the panel
        // falls back to.
        return {};
    case DetailPanelContent::Kind::task:
        // The location changes only the wording; the button calls DetailPanel::clear in both
        // cases.
        return location == QLatin1String("/tasks/today") || location == QLatin1String("/home")
                   ? QStringLiteral("Back to note")
                   : QStringLiteral("Close task");
    case DetailPanelContent::Kind::note:
        return QStringLiteral("Back to note");
    }
    return {};
}

QString DetailPanelView::titleFor(const DetailPanelContent& content) {
    switch (content.kind) {
    case DetailPanelContent::Kind::todayNote:
        return QStringLiteral("Today's note");
    case DetailPanelContent::Kind::task:
        return QStringLiteral("Task details");
    case DetailPanelContent::Kind::note:
        return QStringLiteral("Note");
    }
    return {};
}

DetailPanelView::DetailPanelView(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container) {
    auto* layout = new QVBoxLayout(this);
    // The left margin of 1 leaves the border line drawn by paintEvent uncovered by the header and
    // body.
    layout->setContentsMargins(1, 0, 0, 0);
    layout->setSpacing(0);
    m_content = watch(container, detailPanelContentProvider, this,
                      [this](const DetailPanelContent& content) { show(content); });
}

// Rebuilds the panel from nothing for the given content. The location is read once here, so the
// back label keeps its wording until the next call, even if the route changes meanwhile.
void DetailPanelView::show(const DetailPanelContent& content) {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Deleting a widget also takes it out of its layout, so the new header and body are the only
    // entries. The old body goes before the new one is created, which gives its pending changes
    // time to be saved before another view reads them.
    delete m_header;
    delete m_body;
    const AppColors& colors = AppColors::of(this);
    ProviderContainer& c = m_container;

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("detailPanelHeader"));
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(4);
    const QString location = c.read(appRouterProvider)->location();
    const QString back = backLabel(content, location);
    if (!back.isEmpty()) {
        auto* button = new IconButton(
            backGlyph, 16, QSize(32, 32), back, [&c] { DetailPanel::clear(c); }, m_header);
        button->setToolTip(back);
        row->addWidget(button);
    }
    // Both kinds of note get the accent colour on their icon; a task gets the secondary text
    // colour.
    const bool accent = content.kind != DetailPanelContent::Kind::task;
    auto* icon = new IconView(content.kind == DetailPanelContent::Kind::todayNote ? todayGlyph
                              : content.kind == DetailPanelContent::Kind::task    ? taskGlyph
                                                                                  : noteGlyph,
                              16, m_header);
    icon->setColor(accent ? accentColor : colors.textSecondary);
    row->addWidget(icon);
    auto* title = new QLabel(titleFor(content), m_header);
    title->setObjectName(QStringLiteral("detailPanelTitle"));
    title->setFont(TextStyle::make(13, 700, -0.065).font());
    row->addWidget(title);
    row->addStretch(1);
    // The content is captured by copy because the click comes after show has returned. The
    // reference c names the container itself, not a local of this call.
    auto* open = new IconButton(
        openFullGlyph, 14, QSize(32, 32), QStringLiteral("Open full view"),
        [&c, content] {
            if (content.kind == DetailPanelContent::Kind::task)
                pushRoute(c, QStringLiteral("/tasks/") + content.id);
            else if (content.kind == DetailPanelContent::Kind::note)
                pushRoute(c, QStringLiteral("/notes/") + content.id);
            else if (const auto* held = c.read(dailyNoteProvider).valuePtr(); held && *held)
                // Today's note opens in full once the daily note has loaded; until then the panel only hides.
                pushRoute(c, QStringLiteral("/notes/") + (*held)->id());
            c.read(detailPanelVisibleProvider.notifier()).setFalse();
        },
        m_header);
    open->setToolTip(QStringLiteral("Open full view"));
    row->addWidget(open);
    row->addSpacing(2);
    // Collapsing changes only the visible flag. The content stays chosen, so expanding shows the
    // same item again unless the page has changed in between.
    auto* collapse = new IconButton(
        collapseGlyph, 16, QSize(32, 32), QStringLiteral("Collapse panel"),
        [&c] { c.read(detailPanelVisibleProvider.notifier()).setFalse(); }, m_header);
    collapse->setToolTip(QStringLiteral("Collapse panel"));
    row->addWidget(collapse);
    layout->addWidget(m_header);

    if (content.kind == DetailPanelContent::Kind::task) {
        // Keyed by the task: another task gets a fresh view, and the one it replaces saves what is pending first.
        auto* view = new TaskDetailView(c, content.id, this);
        view->setObjectName(content.id);
        m_body = view;
        // The stretch of 1 gives the body all the height that the header leaves.
        layout->addWidget(m_body, 1);
        return;
    }
    // Keyed by the note: another note gets a fresh view, and the one it replaces saves what is pending first.
    RouteNavigator* navigator = c.read(appRouterProvider).get();
    if (content.kind == DetailPanelContent::Kind::todayNote)
        m_body = new DailyNotePanel(c, navigator, this);
    else
        m_body = new NoteDetailPanel(c, navigator, content.id, this);
    layout->addWidget(m_body, 1);
}

void DetailPanelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    p.fillRect(rect(), colors.background);
    p.fillRect(QRect(0, 0, 1, height()), colors.border);
}

// ---- DetailPanelHost

DetailPanelHost::DetailPanelHost(ProviderContainer& container, QWidget* page, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_panel(new ResizablePanel(new DetailPanelView(container, nullptr), QStringLiteral("Resize detail panel"), this))
    , m_expand(new DetailPanelExpandHandle(
          [&container] { container.read(detailPanelVisibleProvider.notifier()).setTrue(); }, this)) {
    setObjectName(QStringLiteral("detailPanelHost"));
    // The panel only asks for a width; the notifier decides, and the width watch below hands the
    // result back. The upper limit is half the host, kept between minWidth and maxWidth: a host
    // 1100 wide allows 550 if that lies within them.
    m_panel->onResize = [this](double requested) {
        const double maximum =
            std::clamp(width() / 2.0, DetailPanelWidthNotifier::minWidth, DetailPanelWidthNotifier::maxWidth);
        m_container.read(detailPanelWidthProvider.notifier()).setWidth(requested, maximum);
    };
    // Follows the width the box really has, so the page's edge moves along with the panel's.
    connect(m_panel, &ResizablePanel::boxWidthChanged, this, [this] { relayout(); });
    m_visible = watch(container, detailPanelVisibleProvider, this, [this](bool visible) {
        m_panel->setPanelVisible(visible);
        relayout();
    });
    m_width = watch(container, detailPanelWidthProvider, this, [this](double width) { m_panel->setPanelWidth(width); });
    // Goes through setPage so that the first page gets the same parenting, stacking and layout as
    // later ones. No location has been recorded yet, so this call schedules no return to today's
    // note.
    setPage(page, container.read(appRouterProvider)->location());
}

DetailPanelHost::~DetailPanelHost() {
    // Callers must not open items into a panel that no longer exists. The view never outlives its container.
    m_container.read(detailPanelDockedProvider.notifier()).setState(false);
}

// Takes over the page as a child and schedules the one it replaces for deletion, so callers must
// not keep using the old pointer. Passing the same page again with a new location keeps the widget
// and still resets the panel.
void DetailPanelHost::setPage(QWidget* page, const QString& location) {
    // Deferred deletion, since the navigation may have been started by a handler of the old page
    // that is still running.
    if (m_page && m_page != page)
        m_page->deleteLater();
    m_page = page;
    if (page) {
        // setParent hides a widget, hence the show; lower puts the page beneath the panel and the
        // handle.
        page->setParent(this);
        page->show();
        page->lower();
    }
    // Leaving a page brings the panel back to today's note, after this step.
    if (m_lastLocation && *m_lastLocation != location &&
        m_container.read(detailPanelContentProvider).kind != DetailPanelContent::Kind::todayNote) {
        // With the host as context, the call is dropped if the host is destroyed before the event
        // loop gets to it.
        QTimer::singleShot(0, this, [this] { DetailPanel::clear(m_container); });
    }
    m_lastLocation = location;
    relayout();
}

void DetailPanelHost::resizeEvent(QResizeEvent*) {
    relayout();
}

void DetailPanelHost::relayout() {
    const bool docked = width() >= dockFrom;
    // The provider is compared as well as the host's own flag, because the destructor of another
    // host on the same container sets it to false. A host still docked then puts it back at its
    // next relayout.
    if (docked != m_docked || m_container.read(detailPanelDockedProvider) != docked) {
        m_docked = docked;
        m_container.read(detailPanelDockedProvider.notifier()).setState(docked);
    }
    // Below dockFrom neither the panel nor its handle is shown, whatever the visible flag says,
    // and the page takes the full width.
    if (!docked) {
        m_panel->hide();
        m_expand->hide();
        if (m_page)
            m_page->setGeometry(rect());
        return;
    }
    const int box = m_panel->boxWidth();
    // The box is held to the right edge: in a docked host 1400 wide, a box of 320 starts at x =
    // 1080, and a visible panel leaves the page 1080.
    m_panel->setGeometry(width() - box, 0, box, height());
    m_panel->show();
    const bool hidden = !m_container.read(detailPanelVisibleProvider);
    // The handle has a strip of its own: it covers no part of the page (its scroll bar, its right column).
    const int reserved = hidden ? std::max(box, DetailPanelExpandHandle::stripWidth) : box;
    if (m_page)
        m_page->setGeometry(0, 0, width() - reserved, height());
    m_expand->setVisible(hidden);
    if (hidden) {
        m_expand->setGeometry(width() - DetailPanelExpandHandle::stripWidth, 0, DetailPanelExpandHandle::stripWidth,
                              height());
        // The panel's box shares the right edge with the handle and could otherwise cover it and
        // take its clicks.
        m_expand->raise();
    }
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// A const object at namespace scope has internal linkage by default; extern makes this definition
// visible to the other files that use the provider. It hands out a plain pointer, so readers do
// not own the timer factory.
extern const Provider<TimerFactory*> shellTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

extern const NotifierProvider<DetailPanelWidthNotifier> detailPanelWidthProvider =
    NotifierProvider<DetailPanelWidthNotifier>();

} // namespace korvella

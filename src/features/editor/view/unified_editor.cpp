#include "features/editor/view/unified_editor.h"

#include "core/log/log.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/find/editor_find_bar.h"
#include "features/editor/menus/editor_link_menu.h"
#include "features/editor/toolbar/editor_formatting_toolbar.h"
#include "features/editor/toolbar/formatting_toolbar_placement.h"
#include "features/editor/view/block_editor_view.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/curves.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/motion_settings.h"

#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace korvella {

namespace {

constexpr int kUnifiedFullHeight = 500;
constexpr int kUnifiedCompactHeight = 192;
constexpr int kUnifiedMinimalHeight = 120;
constexpr int kUnifiedMinimalMin = 24;
constexpr int kUnifiedFadeHeight = 24;
// The compact toolbar sits this far above the editor's top edge.
constexpr int kUnifiedCompactToolbarOffset = 48;
constexpr int kUnifiedToolbarSlide = 4;

QColor unifiedWithAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

// Inside the widget of a scroll area the column has no height of its own to fill: a full editor takes its
// maximum there.
bool unifiedInScrolledColumn(const QWidget* widget) {
    for (const QWidget* w = widget; w && w->parentWidget(); w = w->parentWidget()) {
        const QWidget* viewport = w->parentWidget();
        if (const auto* area = qobject_cast<const QScrollArea*>(viewport->parentWidget()); area && area->widget() == w)
            return true;
    }
    return false;
}

bool unifiedHasLocalFiles(const QMimeData* mime) {
    if (!mime || !mime->hasUrls())
        return false;
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

// Host callbacks run inside event handlers: a failure is logged, never thrown into the event loop.
template <typename Call> void unifiedCallHost(const char* what, Call&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        logError(QStringLiteral("[UnifiedEditor]"), QString::fromLatin1(what), error);
    }
}

} // namespace

// The box around the sized editor: padding outside `full`, and with the focus decoration a filled box with an
// accent bottom border while focused, faded over 200 ms.
class UnifiedEditorFrame : public QWidget {
public:
    explicit UnifiedEditorFrame(QWidget* parent)
        : QWidget(parent)
        , m_focus(new AnimationController(this, 200ms)) {
        connect(m_focus, &AnimationController::valueChanged, this, [this] { update(); });
    }

    void setDecorated(bool decorated) {
        m_decorated = decorated;
        update();
    }
    void setFocused(bool focused) {
        const double target = focused ? 1.0 : 0.0;
        if (reduceMotionOf(this) || !isVisible())
            m_focus->setValue(target);
        else
            m_focus->animateTo(target);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_decorated)
            return;
        const double t = Curves::easeOut()(m_focus->value());
        if (t <= 0)
            return;
        const AppColors& colors = AppColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(box, unifiedWithAlpha(colors.surfaceSunken, 0.4 * t));
        p.setClipPath(box);
        p.fillRect(QRectF(0, height() - 2, width(), 2), unifiedWithAlpha(accentColor, 0.6 * t));
    }

private:
    AnimationController* m_focus;
    bool m_decorated = false;
};

// A scroll fade at one edge of a compact editor: the background colour at the edge, 55 % halfway, transparent at
// its inner side; its opacity eases between 0 and 1 over 200 ms. Pointer events pass through it.
class UnifiedEditorFade : public QWidget {
public:
    UnifiedEditorFade(bool top, QWidget* parent)
        : QWidget(parent)
        , m_top(top)
        , m_opacity(new AnimationController(this, 200ms)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(m_opacity, &AnimationController::valueChanged, this, [this] { update(); });
    }

    bool isShownTarget() const { return m_shown; }
    void setShownTarget(bool shown) {
        if (shown == m_shown)
            return;
        m_shown = shown;
        if (reduceMotionOf(this) || !isVisible())
            m_opacity->setValue(shown ? 1.0 : 0.0);
        else
            m_opacity->animateTo(shown ? 1.0 : 0.0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const double opacity = m_opacity->value();
        if (opacity <= 0)
            return;
        const QColor base = AppColors::of(this).background;
        QLinearGradient gradient(0, m_top ? 0 : height(), 0, m_top ? height() : 0);
        gradient.setColorAt(0, base);
        gradient.setColorAt(0.5, unifiedWithAlpha(base, 0.55));
        gradient.setColorAt(1, unifiedWithAlpha(base, 0));
        QPainter p(this);
        p.setOpacity(opacity);
        p.fillRect(rect(), gradient);
    }

private:
    bool m_top;
    bool m_shown = false;
    AnimationController* m_opacity;
};

namespace {

// Shown over the whole editor while files are dragged over it.
class UnifiedEditorDropHighlight : public QWidget {
public:
    explicit UnifiedEditorDropHighlight(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("unifiedEditorDropHighlight"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(accentColor, 2));
        p.setBrush(unifiedWithAlpha(accentColor, 0.06));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
};

} // namespace

UnifiedEditor::UnifiedEditor(UnifiedEditorController& controller, UnifiedEditorSettings settings, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_settings(std::move(settings))
    , m_frame(new UnifiedEditorFrame(this))
    , m_heightAnimation(new AnimationController(this, 200ms)) {
    setObjectName(QStringLiteral("UnifiedEditor"));
    m_view = new BlockEditorView(controller, m_frame);
    m_view->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, m_view));
    m_topFade = new UnifiedEditorFade(true, m_frame);
    m_bottomFade = new UnifiedEditorFade(false, m_frame);
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    setFocusProxy(m_view);

    EditorState& state = m_view->editorState();
    connect(&state, &EditorState::changed, this, [this] {
        if (m_settings.onChanged)
            unifiedCallHost("onChanged", [this] { m_settings.onChanged(); });
    });
    connect(&state, &EditorState::selectionChanged, this, [this] { updateToolbarVisibility(); });
    connect(m_view, &BlockEditorView::contentHeightChanged, this, [this] {
        updateSizing();
        updateFades();
    });
    QScrollBar* bar = m_view->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        updateFades();
        if (m_settings.mode == EditorMode::full && m_toolbarVisible)
            schedulePositionUpdate();
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { updateFades(); });
    connect(m_heightAnimation, &AnimationController::valueChanged, this, [this](double t) {
        const double eased = Curves::easeOut()(t);
        setShownHeight(static_cast<int>(std::lround(m_heightFrom + (m_heightTo - m_heightFrom) * eased)));
    });

    applySettings(UnifiedEditorSettings{}, true);
}

UnifiedEditor::~UnifiedEditor() {
    // A compact toolbar lives in the parent: it goes with the view.
    if (m_toolbar)
        m_toolbar->setFocusProxy(nullptr);
    delete m_toolbar.data();
    delete m_findBar.data();
    // The editor goes while this view is whole, and tells it and the host nothing more on its way out (its focus
    // loss, a popup closing).
    m_view->removeEventFilter(this);
    m_view->viewport()->removeEventFilter(this);
    disconnect(&m_view->editorState(), nullptr, this, nullptr);
    disconnect(m_view, nullptr, this, nullptr);
    disconnect(m_view->verticalScrollBar(), nullptr, this, nullptr);
    delete m_frame;
}

void UnifiedEditor::setSettings(UnifiedEditorSettings settings) {
    UnifiedEditorSettings previous = std::exchange(m_settings, std::move(settings));
    applySettings(previous, false);
}

QString UnifiedEditor::effectivePlaceholder() const {
    if (m_settings.placeholder)
        return *m_settings.placeholder;
    switch (m_settings.mode) {
    case EditorMode::full:
        return QStringLiteral("Start writing\u2026");
    case EditorMode::compact:
        return QStringLiteral("Add details\u2026");
    case EditorMode::minimal:
        return QStringLiteral("Type a message\u2026");
    }
    return {};
}

bool UnifiedEditor::effectiveShrinkWrap() const {
    return m_settings.shrinkWrap.value_or(m_settings.readOnly);
}

EditorFormattingToolbar* UnifiedEditor::toolbar() const {
    return m_toolbar;
}

EditorFindBar* UnifiedEditor::findBar() const {
    return m_findBar;
}

bool UnifiedEditor::topFadeShown() const {
    return m_topFade->isShownTarget();
}

bool UnifiedEditor::bottomFadeShown() const {
    return m_bottomFade->isShownTarget();
}

void UnifiedEditor::applySettings(const UnifiedEditorSettings& previous, bool first) {
    const UnifiedEditorSettings& s = m_settings;
    const bool full = s.mode == EditorMode::full;
    m_view->setReadOnly(s.readOnly);
    m_view->setEditorMode(s.mode);
    m_view->setBlockHandles(full && !s.readOnly);
    m_view->setMentionsEnabled(s.enableMentions);
    m_view->setMentionTapHandler(s.onMentionTap);
    m_view->setOnMentionsChanged(s.onMentionsChanged);
    // A new target drops the uploads object, and with it the uploads still running: only when it changed.
    if (first || previous.entityId != s.entityId || previous.entityType != s.entityType)
        m_view->setUploadTarget(s.entityId, s.entityType);
    m_view->setPlaceholder(effectivePlaceholder());
    m_view->setContentPadding(s.padding);
    m_view->setHeader(s.header.data());
    m_view->setFooter(s.footer.data());
    // Shrink-wrapped editors take the height of their content; a scroll bar shows only once that is capped.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    const bool decorated = !s.readOnly && !full && s.focusDecoration;
    m_frame->setDecorated(decorated);
    m_view->setPaintsBackground(!decorated);
    const bool fades = s.mode == EditorMode::compact && !effectiveShrinkWrap();
    m_topFade->setVisible(fades);
    m_bottomFade->setVisible(fades);

    if (full)
        setSizePolicy(QSizePolicy::Preferred, effectiveShrinkWrap() ? QSizePolicy::Preferred : QSizePolicy::Expanding);
    else
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    if (m_findBar && (!full || s.readOnly))
        closeFind();
    if (s.readOnly && m_dragOver)
        setDragOver(false);
    updateSizing();
    placeChildren();
    updateFades();
    updateToolbarVisibility();
    applyToolbar();
}

QMargins UnifiedEditor::decorationPadding() const {
    if (m_settings.readOnly || m_settings.mode == EditorMode::full)
        return {};
    if (m_settings.mode == EditorMode::minimal && !m_settings.focusDecoration)
        return {4, 2, 4, 2};
    return {12, 8, 12, 8};
}

void UnifiedEditor::updateSizing() {
    const bool shrink = effectiveShrinkWrap();
    const QMargins pad = decorationPadding();
    int height = 0;
    switch (m_settings.mode) {
    case EditorMode::full:
        height = shrink ? m_view->contentHeight() : m_settings.maxHeight.value_or(kUnifiedFullHeight);
        break;
    case EditorMode::compact:
        // A fixed box whatever the shrink-wrapping, which only takes the fades away: the host sizes it (the task
        // description follows its text), and a completed task's box keeps the height of an editable one.
        height = m_settings.maxHeight.value_or(kUnifiedCompactHeight);
        break;
    case EditorMode::minimal: {
        // A one-line-like field: its content's height between the floor and the maximum.
        const int max = std::max(kUnifiedMinimalMin, m_settings.maxHeight.value_or(kUnifiedMinimalHeight));
        height = std::clamp(m_view->contentHeight(max), kUnifiedMinimalMin, max);
        break;
    }
    }
    m_editorHeight = height;
    m_unbounded = m_settings.mode == EditorMode::full && !shrink && unifiedInScrolledColumn(this);
    const int target = height + pad.top() + pad.bottom();
    const bool animate =
        m_settings.mode == EditorMode::compact && m_setUp && isVisible() && m_shownHeight >= 0 && !reduceMotionOf(this);
    if (target == m_heightTo && m_shownHeight >= 0) {
        updateGeometry();
        return;
    }
    if (animate && target != m_shownHeight) {
        m_heightFrom = m_shownHeight;
        m_heightTo = target;
        m_heightAnimation->forward(0.0);
        return;
    }
    m_heightAnimation->stop();
    m_heightFrom = m_heightTo = target;
    setShownHeight(target);
}

void UnifiedEditor::setShownHeight(int height) {
    if (height == m_shownHeight)
        return;
    m_shownHeight = height;
    if (m_settings.mode == EditorMode::full)
        setMinimumHeight(0);
    updateGeometry();
}

QSize UnifiedEditor::sizeHint() const {
    return {320, std::max(0, m_shownHeight)};
}

QSize UnifiedEditor::minimumSizeHint() const {
    if (m_settings.mode == EditorMode::full)
        return {100, m_unbounded ? std::max(0, m_shownHeight) : 0};
    // As tall as its text, but never wider than the room it is given: a 320-wide minimum pushed the detail
    // panel's content past the panel at its default width, cutting every value at the right.
    return {100, sizeHint().height()};
}

void UnifiedEditor::placeChildren() {
    const QRect area = rect();
    m_frame->setGeometry(area);
    const QMargins pad = decorationPadding();
    QRect editor = QRect(QPoint(0, 0), area.size()).marginsRemoved(pad);
    // Outside `full` the editor is clipped to its own box: the frame's height animates, the editor's follows.
    m_view->setGeometry(editor);
    m_topFade->setGeometry(editor.left(), editor.top(), editor.width(), kUnifiedFadeHeight);
    m_bottomFade->setGeometry(editor.left(), editor.bottom() + 1 - kUnifiedFadeHeight, editor.width(),
                              kUnifiedFadeHeight);
    m_topFade->raise();
    m_bottomFade->raise();
    if (m_dropHighlight) {
        m_dropHighlight->setGeometry(area);
        m_dropHighlight->raise();
    }
    placeToolbar();
    placeFindBar();
}

void UnifiedEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
    updateFades();
    if (m_toolbarVisible && m_settings.mode == EditorMode::full)
        schedulePositionUpdate();
}

void UnifiedEditor::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The compact toolbar is the parent's child and follows the view.
    placeToolbar();
}

void UnifiedEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_setUp) {
        updateSizing();
        return;
    }
    m_setUp = true;
    updateSizing();
    if (m_settings.autofocus)
        QTimer::singleShot(0, this, [this] { focusEditor(); });
}

void UnifiedEditor::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_toolbar && m_toolbar->parentWidget() != this)
        m_toolbar->hide();
}

void UnifiedEditor::focusEditor() {
    m_view->setFocus(Qt::OtherFocusReason);
}

void UnifiedEditor::updateFades() {
    if (m_settings.mode != EditorMode::compact || effectiveShrinkWrap()) {
        m_topFade->setShownTarget(false);
        m_bottomFade->setShownTarget(false);
        return;
    }
    const int first = m_view->firstVisibleBlockIndex();
    const int last = m_view->lastVisibleBlockIndex();
    m_topFade->setShownTarget(first > 0);
    m_bottomFade->setShownTarget(last >= 0 && last < m_view->topLevelBlockCount() - 1);
}

bool UnifiedEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view) {
        switch (event->type()) {
        case QEvent::FocusIn:
            setFocused(true);
            break;
        case QEvent::FocusOut:
            setFocused(false);
            break;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            if (handleFindKey(event))
                return true;
            break;
        default:
            break;
        }
    } else if (watched == m_view->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
            if (!m_settings.readOnly && unifiedHasLocalFiles(static_cast<QDragEnterEvent*>(event)->mimeData()))
                setDragOver(true);
            break;
        case QEvent::DragLeave:
        case QEvent::Drop:
            // The view itself takes the drop and uploads the pictures.
            setDragOver(false);
            break;
        default:
            break;
        }
    } else if (m_toolbar && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        placeToolbar(); // an ancestor between the view and the compact toolbar's host moved
    }
    return QWidget::eventFilter(watched, event);
}

bool UnifiedEditor::handleFindKey(QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool command = key->modifiers() == Qt::ControlModifier;
    if (!command || (key->key() != Qt::Key_F && key->key() != Qt::Key_H))
        return false;
    // Read-only and compact editors leave the keys to the window (a screen's own find).
    if (m_settings.mode != EditorMode::full || m_settings.readOnly)
        return false;
    event->accept();
    if (event->type() == QEvent::KeyPress)
        openFind(key->key() == Qt::Key_H);
    return true;
}

void UnifiedEditor::openFind(bool replace) {
    if (m_settings.mode != EditorMode::full || m_settings.readOnly)
        return;
    if (!m_findBar) {
        m_findBar = new EditorFindBar(
            m_view->editorState(), replace, [this] { closeFind(); }, systemTimers(), Clock::system(), this);
        m_findBar->show();
    } else {
        m_findBar->setReplaceShown(replace || m_findBar->replaceShown());
    }
    placeFindBar();
    m_findBar->raise();
    m_findBar->findField()->setFocus(Qt::OtherFocusReason);
    m_findBar->findField()->selectAll();
}

void UnifiedEditor::closeFind() {
    EditorFindBar* bar = m_findBar;
    m_findBar = nullptr;
    if (!bar)
        return;
    // Called from the bar's own key or button handler: it goes once that returned.
    bar->hide();
    bar->deleteLater();
    focusEditor();
}

void UnifiedEditor::placeFindBar() {
    if (!m_findBar)
        return;
    const QSize size = m_findBar->sizeHint();
    const int width = std::min(size.width(), this->width());
    m_findBar->setGeometry(this->width() - width, 0, width, size.height());
}

void UnifiedEditor::setFocused(bool focused) {
    if (m_settings.onFocusChange)
        unifiedCallHost("onFocusChange", [this, focused] { m_settings.onFocusChange(focused); });
    m_focused = focused;
    m_frame->setFocused(focused);
    if (!focused) {
        // At once, not after the frame: a click elsewhere hides it before anything else paints.
        m_toolbarVisible = false;
        m_toolbarTop.reset();
        applyToolbar();
        return;
    }
    updateToolbarVisibility();
}

void UnifiedEditor::updateToolbarVisibility() {
    const auto& selection = m_view->editorState().selection();
    const bool visible = selection && !selection->isCollapsed() && m_focused;
    if (visible != m_toolbarVisible) {
        m_toolbarVisible = visible;
        if (!visible)
            m_toolbarTop.reset();
        applyToolbar();
    }
    if (visible && m_settings.mode == EditorMode::full)
        schedulePositionUpdate();
}

void UnifiedEditor::schedulePositionUpdate() {
    if (m_positionPending)
        return;
    m_positionPending = true;
    QTimer::singleShot(0, this, [this] {
        m_positionPending = false;
        updateToolbarPosition();
    });
}

void UnifiedEditor::updateToolbarPosition() {
    if (!isVisible() || !m_toolbarVisible || width() <= 0 || height() <= 0)
        return;
    const QList<QRect> rects = m_view->selectionRects();
    if (rects.isEmpty())
        return;
    QList<QRectF> local;
    local.reserve(rects.size());
    QWidget* top = window();
    for (const QRect& rect : rects)
        local.append(QRectF(QRect(mapFrom(top, rect.topLeft()), rect.size())));
    const std::optional<qreal> placed = formattingToolbarTop(local, height(), m_toolbarTop);
    if (placed == m_toolbarTop)
        return;
    m_toolbarTop = placed;
    applyToolbar();
}

void UnifiedEditor::applyToolbar() {
    const UnifiedEditorSettings& s = m_settings;
    const bool shown = s.showToolbar && s.mode != EditorMode::minimal && !s.readOnly && m_toolbarVisible &&
                       (s.mode != EditorMode::full || m_toolbarTop.has_value());
    if (!shown) {
        if (m_toolbar) {
            m_toolbar->setFocusProxy(nullptr);
            m_toolbar->hide();
            m_toolbar->deleteLater();
            m_toolbar = nullptr;
        }
        return;
    }
    if (m_toolbar) {
        placeToolbar();
        return;
    }
    EditorFormattingToolbar::Actions actions;
    actions.onAddLink = [this] { runToolbarLinkAction(m_view->editorState(), m_view); };
    QWidget* host = s.mode == EditorMode::compact ? compactToolbarHost() : this;
    m_toolbar = new EditorFormattingToolbar(m_view->editorState(), std::move(actions), host);
    // A press on a button that takes no focus hands the focus to the nearest ancestor that takes it by click (a
    // page's scroll area), which would hide the toolbar under the pointer; that search stops at a widget whose
    // focus proxy holds the focus, so the toolbar names the editor as its proxy (dropped before it goes, or its
    // end would clear the editor's focus).
    m_toolbar->setFocusProxy(m_view);
    // The toolbar stands in an ancestor: a move of any widget between it and the view moves the view under it.
    for (QWidget* w = parentWidget(); w && w != host; w = w->parentWidget())
        w->installEventFilter(this);
    if (!m_toolbarEnter) {
        m_toolbarEnter = new AnimationController(this, 150ms);
        connect(m_toolbarEnter, &AnimationController::valueChanged, this, [this](double t) {
            if (!m_toolbar)
                return;
            const double eased = Curves::easeOut()(t);
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_toolbar->graphicsEffect())) {
                if (t >= 1.0)
                    m_toolbar->setGraphicsEffect(nullptr); // drawn directly once it is in place
                else
                    effect->setOpacity(eased);
            }
            placeToolbar();
        });
    }
    if (reduceMotionOf(this)) {
        m_toolbarEnter->setValue(1.0);
    } else {
        auto* effect = new QGraphicsOpacityEffect(m_toolbar);
        effect->setOpacity(0.0);
        m_toolbar->setGraphicsEffect(effect);
        m_toolbarEnter->setValue(0.0);
        m_toolbarEnter->forward(0.0);
    }
    placeToolbar();
    m_toolbar->show();
    m_toolbar->raise();
}

QWidget* UnifiedEditor::compactToolbarHost() const {
    // The nearest ancestor with room above the view for the whole toolbar: a host that starts the view at its own
    // top (the task description field) would clip it to a strip.
    const int needed = kUnifiedCompactToolbarOffset + EditorFormattingToolbar::kShadowMargin;
    QWidget* host = parentWidget();
    if (!host)
        return const_cast<UnifiedEditor*>(this);
    while (!host->isWindow() && host->parentWidget() && mapTo(host, QPoint(0, 0)).y() < needed)
        host = host->parentWidget();
    return host;
}

void UnifiedEditor::placeToolbar() {
    if (!m_toolbar)
        return;
    const double slide = m_toolbarEnter ? kUnifiedToolbarSlide * (1.0 - Curves::easeOut()(m_toolbarEnter->value())) : 0;
    const int margin = EditorFormattingToolbar::kShadowMargin;
    const int width = std::min(this->width() + 2 * margin, m_toolbar->sizeHint().width());
    const int height = m_toolbar->sizeHint().height();
    QPoint origin(0, 0);
    qreal top = 0;
    if (m_settings.mode == EditorMode::full) {
        top = m_toolbarTop.value_or(0);
    } else {
        top = -kUnifiedCompactToolbarOffset;
        if (QWidget* host = m_toolbar->parentWidget(); host != this)
            origin = mapTo(host, QPoint(0, 0));
        else
            top = 0; // no ancestor to stand over: inside the editor's own top
    }
    m_toolbar->setGeometry(origin.x() - (origin.x() >= margin ? margin : 0),
                           origin.y() + static_cast<int>(std::lround(top + slide)) - margin, width, height);
    m_toolbar->setVisible(isVisible());
    m_toolbar->raise();
}

void UnifiedEditor::setDragOver(bool over) {
    if (over == m_dragOver)
        return;
    m_dragOver = over;
    if (over) {
        m_dropHighlight = new UnifiedEditorDropHighlight(this);
        m_dropHighlight->setGeometry(rect());
        m_dropHighlight->show();
        m_dropHighlight->raise();
        if (m_toolbar && m_toolbar->parentWidget() == this)
            m_toolbar->raise();
    } else {
        delete m_dropHighlight;
        m_dropHighlight = nullptr;
    }
}

} // namespace korvella

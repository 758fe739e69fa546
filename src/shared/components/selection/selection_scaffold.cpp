#include "shared/components/selection/selection_scaffold.h"

#include "core/state/provider_container.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/selection/multi_select_action_bar.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/utils/text_input_focus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

namespace korvella {

namespace {

constexpr int shadowReach = 12;

// The bar's shadow, cast upwards over the list; it takes no input.
class BarShadow : public QWidget {
public:
    explicit BarShadow(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRectF bar(0, shadowReach, width(), height() - shadowReach);
        ShadowPainter::paint(p, bar, 0, {BoxShadow{QColor(0, 0, 0, 26), QPointF(0, -2), 8, 0}});
    }
};

bool isWithin(const QObject* object, const QWidget* ancestor) {
    for (auto* w = qobject_cast<const QWidget*>(object); w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

} // namespace

SelectionScaffold::SelectionScaffold(ProviderContainer& container, QString listKey, QList<BulkAction> actions,
                                     QStringList allIds, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_listKey(std::move(listKey))
    , m_actions(std::move(actions))
    , m_allIds(std::move(allIds))
    , m_child(child) {
    setObjectName(QStringLiteral("selectionScaffold"));
    if (m_child)
        m_child->setParent(this);
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_escape->setContext(Qt::WidgetWithChildrenShortcut);
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, [this] { interceptBack(); });
    setSelecting(m_container.read(isSelectingProvider(m_listKey)));
    m_selecting =
        m_container.listen(isSelectingProvider(m_listKey), [this](bool selecting) { setSelecting(selecting); });
}

SelectionScaffold::~SelectionScaffold() {
    qApp->removeEventFilter(this);
}

void SelectionScaffold::setActions(QList<BulkAction> actions) {
    m_actions = std::move(actions);
    if (m_bar)
        m_bar->setActions(m_actions);
}

void SelectionScaffold::setAllIds(QStringList allIds) {
    m_allIds = std::move(allIds);
    if (m_bar)
        m_bar->setAllIds(m_allIds);
}

bool SelectionScaffold::interceptBack() {
    if (!m_container.read(isSelectingProvider(m_listKey)))
        return false;
    m_container.read(listSelectionsProvider.notifier()).clearSelection(m_listKey);
    return true;
}

void SelectionScaffold::setSelecting(bool on) {
    if (on == isSelecting())
        return;
    m_escape->setEnabled(on);
    if (on) {
        m_barShadow = new BarShadow(this);
        m_barShadow->show();
        m_bar = new MultiSelectActionBar(m_container, m_listKey, m_actions, m_allIds, this);
        connect(m_bar, &MultiSelectActionBar::slideChanged, this, [this] { relayout(); });
        m_bar->show();
        // The back button and Alt+Left anywhere in the window end the mode, not only over the list.
        qApp->installEventFilter(this);
    } else {
        // No exit animation: the bar goes with the mode.
        qApp->removeEventFilter(this);
        delete m_bar;
        delete m_barShadow;
        m_barShadow = nullptr;
    }
    relayout();
}

void SelectionScaffold::relayout() {
    const int inset = isSelecting() ? barInset : 0;
    if (m_child)
        m_child->setGeometry(0, 0, width(), std::max(0, height() - inset));
    if (!m_bar)
        return;
    const int barHeight = m_bar->sizeHint().height();
    const int top = height() - barHeight + int(std::lround(m_bar->slideOffset() * barHeight));
    m_bar->setGeometry(0, top, width(), barHeight);
    m_barShadow->setGeometry(0, top - shadowReach, width(), barHeight + shadowReach);
    m_barShadow->raise();
    m_bar->raise();
}

void SelectionScaffold::resizeEvent(QResizeEvent*) {
    relayout();
}

bool SelectionScaffold::eventFilter(QObject* watched, QEvent* event) {
    if (!isSelecting() || !isVisible())
        return false;
    bool back = false;
    if (event->type() == QEvent::MouseButtonPress)
        back = static_cast<QMouseEvent*>(event)->button() == Qt::BackButton;
    else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        back = key->key() == Qt::Key_Back || (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier);
        // Escape with the focus inside the list is the shortcut's; with the focus elsewhere in the window (the
        // frame, the sidebar, nothing at all) it never reaches the list, so it is taken here, unless a field
        // is typing.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !key->isAutoRepeat())
            back = !isWithin(watched, this) && !isTextInputFocused();
    }
    if (!back || !isWithin(watched, window()))
        return false;
    // A dialog or menu over the list takes its own keys; the back gesture is not the list's then.
    if (OverlayHost::of(this)->topOverlay())
        return false;
    return interceptBack();
}

} // namespace korvella

#include "shared/components/list/virtual_list_view.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/curves.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/rows/keyboard_row.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/motion_settings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {
constexpr double wheelStepPixels = 100; // one notch of a mouse wheel
constexpr std::chrono::microseconds smoothDuration{150000};
constexpr int dragThreshold = 6;
constexpr int autoScrollMargin = 32;
} // namespace

VirtualListView::VirtualListView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_ticker(this, [this](FrameTicker::Micros e) { onTick(e); }) {
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(false);
    setAccessibleRole(this, QAccessible::List);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_syncingBar)
            setOffset(v, true);
    });
    m_dropLine = new QWidget(viewport());
    m_dropLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dropLine->setAutoFillBackground(true);
    QPalette pal = m_dropLine->palette();
    pal.setColor(QPalette::Window, accentColor);
    m_dropLine->setPalette(pal);
    m_dropLine->hide();
}

VirtualListView::~VirtualListView() {
    // The model may be our own child and die with us: it must not call back into a half-destroyed view.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
}

void VirtualListView::setModel(VirtualListModel* model) {
    if (m_model == model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    releaseAll();
    for (auto& widgets : m_pool)
        qDeleteAll(widgets);
    m_pool.clear();
    m_model = model;
    if (m_model) {
        connect(m_model, &VirtualListModel::modelReset, this, &VirtualListView::reset);
        connect(m_model, &VirtualListModel::rowsInserted, this, &VirtualListView::onInserted);
        connect(m_model, &VirtualListModel::rowsRemoved, this, &VirtualListView::onRemoved);
        connect(m_model, &VirtualListModel::rowsChanged, this, &VirtualListView::onChanged);
        connect(m_model, &VirtualListModel::rowMoved, this, &VirtualListView::onMoved);
        connect(m_model, &QObject::destroyed, this, [this] {
            // Widgets made by a model that is gone must not be reused for the next one.
            for (auto& [row, slot] : m_visible)
                delete slot.widget;
            m_visible.clear();
            for (auto& widgets : m_pool)
                qDeleteAll(widgets);
            m_pool.clear();
            m_heights.reset(0, 1);
            relayout();
        });
    }
    reset();
}

void VirtualListView::reset() {
    releaseAll();
    const int n = m_model ? m_model->rowCount() : 0;
    m_heights.reset(n, m_model ? m_model->estimatedRowHeight() : 48);
    m_current = n > 0 ? std::clamp(m_current, -1, n - 1) : -1;
    m_offset = 0;
    m_scrollTarget = 0;
    relayoutForModel();
}

void VirtualListView::relayoutForModel() {
    // A view still being built (never sized, never shown, no rows yet) would bind and measure its rows at a
    // default width, only to do it again once it is laid out: its resize lays them out.
    if (m_visible.empty() && !testAttribute(Qt::WA_Resized) && !isVisible())
        return;
    relayout();
}

QWidget* VirtualListView::widgetForRow(int row) const {
    const auto it = m_visible.find(row);
    return it == m_visible.end() ? nullptr : it->second.widget;
}

int VirtualListView::rowOfWidget(const QWidget* widget) const {
    for (const QWidget* w = widget; w && w != viewport(); w = w->parentWidget()) {
        for (const auto& [row, slot] : m_visible) {
            if (slot.widget == w)
                return row;
        }
    }
    return -1;
}

namespace {
// The row widget of a list that holds `widget` (the ancestor whose parent is a list's viewport), and the list.
std::pair<QWidget*, VirtualListView*> listRowOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        QWidget* viewport = w->parentWidget();
        auto* list = viewport ? qobject_cast<VirtualListView*>(viewport->parentWidget()) : nullptr;
        if (list && list->viewport() == viewport)
            return {w, list};
    }
    return {nullptr, nullptr};
}
} // namespace

void VirtualListView::dropWrapperSizes(QWidget* widget) {
    QWidget* const row = listRowOf(widget).first;
    // The wrappers between the widget and the row (selection, drag) lay it out with layouts that keep the last
    // height they measured until their own posted layout pass: drop those now.
    for (QWidget* inner = row ? widget : nullptr; inner && inner != row; inner = inner->parentWidget())
        inner->updateGeometry();
}

void VirtualListView::rowSizeChanged(QWidget* widget) {
    const auto [row, list] = listRowOf(widget);
    if (!list)
        return;
    // Measured as it is, not as it was a frame ago.
    dropWrapperSizes(widget);
    list->remeasureRow(row);
}

void VirtualListView::remeasureRow(QWidget* rowWidget) {
    const int row = rowOfWidget(rowWidget);
    if (row < 0 || !m_model || m_inLayout)
        return;
    const int height = measure(widgetForRow(row), row, viewport()->width());
    if (height == m_heights.height(row))
        return;
    m_heights.setHeight(row, height);
    relayout();
}

int VirtualListView::rowWidgetCount() const {
    int n = int(m_visible.size());
    for (const auto& widgets : m_pool)
        n += int(widgets.size());
    return n;
}

QRect VirtualListView::rowRect(int row) const {
    if (row < 0 || row >= m_heights.count())
        return {};
    const long long top = m_heights.top(row) - (long long)std::llround(m_offset);
    return QRect(0, int(top), viewport()->width(), m_heights.height(row));
}

double VirtualListView::maxOffset() const {
    return std::max<double>(0, double(m_heights.total()) - viewport()->height());
}

void VirtualListView::scrollTo(double offset) {
    m_ticker.stop();
    m_scrollTarget = std::clamp(offset, 0.0, maxOffset());
    setOffset(m_scrollTarget);
}

void VirtualListView::setOffset(double offset, bool fromScrollBar) {
    offset = std::clamp(offset, 0.0, maxOffset());
    if (fromScrollBar) {
        m_ticker.stop();
        m_scrollTarget = offset;
    }
    if (offset == m_offset && m_first >= 0)
        return;
    m_offset = offset;
    relayout();
}

void VirtualListView::ensureVisible(int row) {
    if (row < 0 || row >= m_heights.count())
        return;
    // Measure the row first so its true height decides.
    const double top = double(m_heights.top(row));
    const double bottom = top + m_heights.height(row);
    const double h = viewport()->height();
    if (top < m_offset)
        scrollTo(top);
    else if (bottom > m_offset + h)
        scrollTo(bottom - h);
    // The row may have been measured at a new height while laid out: check once more.
    const double top2 = double(m_heights.top(row));
    const double bottom2 = top2 + m_heights.height(row);
    if (top2 < m_offset)
        scrollTo(top2);
    else if (bottom2 > m_offset + h)
        scrollTo(bottom2 - h);
}

int VirtualListView::measure(QWidget* widget, int row, int width) const {
    if (const auto given = m_model->rowHeight(row, width))
        return *given;
    if (widget->hasHeightForWidth())
        return widget->heightForWidth(width);
    return widget->sizeHint().height();
}

VirtualListView::Slot VirtualListView::takeWidget(int kind) {
    auto& pool = m_pool[kind];
    if (!pool.isEmpty())
        return {pool.takeLast(), kind};
    QWidget* w = m_model->createRow(kind, viewport());
    w->setParent(viewport());
    if (accessibleRoleOf(w) == QAccessible::NoRole && w->accessibleName().isEmpty())
        setAccessibleRole(w, QAccessible::ListItem);
    w->installEventFilter(this);
    return {w, kind};
}

void VirtualListView::recycle(int row) {
    const auto it = m_visible.find(row);
    if (it == m_visible.end())
        return;
    Slot slot = it->second;
    m_visible.erase(it);
    if (row == m_current && m_model)
        m_model->setRowCurrent(slot.widget, false);
    // A row that held focus hands it to the list, so the keyboard keeps working while it scrolls away.
    if (slot.widget->isAncestorOf(QApplication::focusWidget()) || slot.widget == QApplication::focusWidget())
        setFocus(Qt::OtherFocusReason);
    slot.widget->hide();
    m_pool[slot.kind].append(slot.widget);
}

void VirtualListView::releaseAll() {
    while (!m_visible.empty())
        recycle(m_visible.begin()->first);
    m_first = m_last = -1;
}

void VirtualListView::showRow(int row, int width) {
    Slot slot = takeWidget(m_model->rowKind(row));
    // Bound at the width it is shown at: a fresh widget's default width would lay its text out for nothing.
    if (slot.widget->width() != width)
        slot.widget->resize(width, std::max(1, slot.widget->height()));
    m_model->bindRow(slot.widget, row);
    m_model->setRowCurrent(slot.widget, row == m_current);
    m_heights.setHeight(row, measure(slot.widget, row, width));
    m_visible.emplace(row, slot);
}

void VirtualListView::relayout() {
    if (m_inLayout)
        return;
    m_inLayout = true;
    const int n = m_heights.count();
    const int width = viewport()->width();
    const int height = viewport()->height();
    if (!m_model || n == 0 || width <= 0) {
        releaseAll();
        syncScrollBar();
        m_inLayout = false;
        return;
    }

    // Keep the row at the top where it is while rows around it get measured.
    m_offset = std::clamp(m_offset, 0.0, maxOffset());
    const int anchor = m_heights.rowAt((long long)m_offset);
    const double anchorDelta = m_offset - double(m_heights.top(anchor));

    // Measure and place from the anchor down until the viewport (plus overscan) is full.
    int first = anchor;
    long long y = m_heights.top(anchor);
    const long long topLimit = (long long)m_offset - overscanPixels;
    const long long bottomLimit = (long long)m_offset + height + overscanPixels;
    while (first > 0 && y > topLimit) {
        --first;
        y -= m_heights.height(first);
    }
    std::map<int, Slot> keep;
    int last = first - 1;
    for (int row = first; row < n; ++row) {
        if (m_heights.top(row) >= bottomLimit && row > anchor)
            break;
        last = row;
    }
    // Recycle what fell out of range before binding new rows, so the pool is reused.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        const int row = it->first;
        ++it;
        if (row < first || row > last)
            recycle(row);
    }
    for (int row = first; row <= last; ++row) {
        if (!m_visible.count(row))
            showRow(row, width);
        // Rows measured taller than the estimate fill the viewport sooner: the rows past that are not bound.
        const double filledTo = double(m_heights.top(anchor)) + anchorDelta + height + overscanPixels;
        if (row >= anchor && double(m_heights.top(row + 1)) >= filledTo) {
            for (int extra = row + 1; extra <= last; ++extra) {
                if (m_visible.count(extra))
                    recycle(extra);
            }
            last = row;
            break;
        }
    }
    // Measuring may have changed heights above the anchor: restore the anchor's place, then extend if the
    // measured rows came out shorter than the estimate and left a gap at the bottom.
    m_offset = std::clamp(double(m_heights.top(anchor)) + anchorDelta, 0.0, maxOffset());
    while (last + 1 < n && m_heights.top(last + 1) < (long long)m_offset + height + overscanPixels) {
        ++last;
        showRow(last, width);
    }
    m_first = first;
    m_last = last;

    const long long base = (long long)std::llround(m_offset);
    // Shift what is already drawn instead of repainting it: only the strip that scrolled in gets painted.
    const long long shift = m_lastBase - base;
    if (m_lastBase >= 0 && shift != 0 && std::abs(shift) < height && !m_visible.empty())
        viewport()->scroll(0, int(shift));
    m_lastBase = base;
    for (auto& [row, slot] : m_visible) {
        const long long top = m_heights.top(row) - base;
        slot.widget->setGeometry(0, int(top), width, m_heights.height(row));
        if (!slot.widget->isVisible() && row != m_dragRow)
            slot.widget->show();
    }
    syncScrollBar();
    m_inLayout = false;
}

void VirtualListView::syncScrollBar() {
    m_syncingBar = true;
    QScrollBar* bar = verticalScrollBar();
    const long long max = (long long)std::ceil(maxOffset());
    bar->setRange(0, int(std::min<long long>(max, INT_MAX)));
    bar->setPageStep(std::max(1, viewport()->height()));
    bar->setSingleStep(int(wheelStepPixels / 2));
    bar->setValue(int(std::llround(m_offset)));
    m_syncingBar = false;
}

void VirtualListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new width can change every measured height.
    if (m_model) {
        for (auto& [row, slot] : m_visible)
            m_heights.setHeight(row, measure(slot.widget, row, viewport()->width()));
    }
    relayout();
}

void VirtualListView::scrollContentsBy(int, int) {
    // Scrolling is driven by setOffset; the scroll bar's own movement comes through valueChanged.
}

void VirtualListView::wheelEvent(QWheelEvent* event) {
    double delta = 0;
    if (!event->pixelDelta().isNull())
        delta = -event->pixelDelta().y();
    else
        delta = -event->angleDelta().y() / 120.0 * wheelStepPixels;
    if (delta == 0) {
        event->ignore();
        return;
    }
    const double base = m_ticker.isActive() ? m_scrollTarget : m_offset;
    const double target = std::clamp(base + delta, 0.0, maxOffset());
    if (target == base && !m_ticker.isActive()) {
        event->ignore(); // at an end: let an outer scroll view have it
        return;
    }
    event->accept();
    const bool smooth = m_smooth && event->pixelDelta().isNull() && !reduceMotionOf(this);
    if (!smooth) {
        scrollTo(target);
        return;
    }
    m_scrollFrom = m_offset;
    m_scrollTarget = target;
    m_ticker.start();
}

void VirtualListView::onTick(FrameTicker::Micros elapsed) {
    const double t = std::min(1.0, double(elapsed.count()) / double(smoothDuration.count()));
    const double eased = Curves::easeOutCubic()(t);
    setOffset(m_scrollFrom + (m_scrollTarget - m_scrollFrom) * eased);
    if (t >= 1.0)
        m_ticker.stop();
}

int VirtualListView::pageStep() const {
    return std::max(1, viewport()->height());
}

void VirtualListView::setCurrentRow(int row) {
    moveCurrent(row, false);
}

void VirtualListView::moveCurrent(int row, bool fromKeyboard) {
    const int n = m_heights.count();
    if (n == 0)
        return;
    row = std::clamp(row, 0, n - 1);
    const bool rowHadFocus = [&] {
        QWidget* f = QApplication::focusWidget();
        return f && f != this && isAncestorOf(f);
    }();
    if (row != m_current) {
        if (QWidget* old = widgetForRow(m_current))
            m_model->setRowCurrent(old, false);
        m_current = row;
        emit currentRowChanged(row);
    }
    ensureVisible(row);
    if (QWidget* w = widgetForRow(row)) {
        m_model->setRowCurrent(w, true);
        // A focusable row follows the keyboard, so its own keys (Enter, Space, Delete) act on it.
        if (fromKeyboard && (rowHadFocus || hasFocus()))
            if (QWidget* stop = rowFocusStop(w))
                stop->setFocus(Qt::TabFocusReason);
    }
}

void VirtualListView::keyPressEvent(QKeyEvent* event) {
    const int n = m_heights.count();
    if (n == 0 || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int cur = m_current;
    switch (event->key()) {
    case Qt::Key_Down:
        moveCurrent(cur < 0 ? 0 : cur + 1, true);
        break;
    case Qt::Key_Up:
        moveCurrent(cur < 0 ? 0 : cur - 1, true);
        break;
    case Qt::Key_Home:
        moveCurrent(0, true);
        break;
    case Qt::Key_End:
        moveCurrent(n - 1, true);
        break;
    case Qt::Key_PageDown: {
        const int from = std::max(cur, 0);
        const long long y = m_heights.top(from) + pageStep();
        moveCurrent(std::max(from + 1, m_heights.rowAt(y)), true);
        break;
    }
    case Qt::Key_PageUp: {
        const int from = std::max(cur, 0);
        const long long y = m_heights.top(from) - pageStep();
        moveCurrent(std::min(from - 1, m_heights.rowAt(std::max<long long>(0, y))), true);
        break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (cur >= 0)
            emit rowActivated(cur);
        break;
    case Qt::Key_Escape:
        if (isDragging()) {
            finishDrag(false);
            break;
        }
        [[fallthrough]];
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void VirtualListView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    const bool tabbed = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (!tabbed || m_heights.count() == 0)
        return;
    const int row = m_current >= 0 ? m_current : m_heights.rowAt((long long)m_offset);
    // Tab goes on into the current row (the first on screen when there is none), so its keys can be reached;
    // Shift+Tab stops on the list, so it leads back out of the rows.
    moveCurrent(row, event->reason() == Qt::TabFocusReason);
}

QWidget* VirtualListView::rowFocusStop(QWidget* row) {
    if (!row)
        return nullptr;
    const auto stops = [](const QWidget* w) {
        return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->isHidden();
    };
    if (stops(row))
        return row;
    // A row that keeps its keyboard part inside (a swipe or drag wrapper around it) hands it over.
    for (KeyboardRow* inner : row->findChildren<KeyboardRow*>()) {
        if (inner->rowEnabled() && stops(inner))
            return inner;
    }
    return nullptr;
}

void VirtualListView::onInserted(int first, int count) {
    if (count <= 0)
        return;
    // Shown rows keep their widgets and bindings: only the rows after the insertion move down an index.
    shiftVisible(first, count);
    const double topBefore = first < m_heights.count() ? double(m_heights.top(first)) : 0;
    m_heights.insert(first, count, m_model->estimatedRowHeight());
    if (m_current >= first)
        m_current += count;
    if (m_dragRow >= first)
        m_dragRow += count;
    // Rows inserted above what is on screen push it down; keep the visible rows still.
    if (topBefore < m_offset)
        m_offset += double(m_heights.top(first + count) - m_heights.top(first));
    relayoutForModel();
}

void VirtualListView::onRemoved(int first, int count) {
    if (count <= 0)
        return;
    // A dragged row that leaves the list ends its drag where it was.
    if (m_dragRow >= first && m_dragRow < first + count)
        finishDrag(false);
    for (int row = first; row < first + count; ++row)
        recycle(row);
    shiftVisible(first + count, -count);
    const long long removed = m_heights.top(first + count) - m_heights.top(first);
    const bool above = double(m_heights.top(first + count)) <= m_offset;
    m_heights.remove(first, count);
    if (above)
        m_offset -= double(removed);
    if (m_current >= first + count)
        m_current -= count;
    else if (m_current >= first)
        m_current = std::min(first, m_heights.count() - 1);
    if (m_dragRow >= first + count)
        m_dragRow -= count;
    relayoutForModel();
}

void VirtualListView::shiftVisible(int from, int by) {
    std::map<int, Slot> shifted;
    for (auto& [row, slot] : m_visible)
        shifted.emplace(row >= from ? row + by : row, slot);
    m_visible = std::move(shifted);
}

void VirtualListView::onChanged(int first, int count) {
    const int width = viewport()->width();
    for (int row = first; row < first + count; ++row) {
        if (QWidget* w = widgetForRow(row)) {
            m_model->bindRow(w, row);
            m_heights.setHeight(row, measure(w, row, width));
        }
    }
    relayoutForModel();
}

void VirtualListView::onMoved(int from, int to) {
    releaseAll();
    m_heights.move(from, to);
    if (m_current == from)
        m_current = to;
    else if (from < m_current && to >= m_current)
        --m_current;
    else if (from > m_current && to <= m_current)
        ++m_current;
    relayoutForModel();
}

void VirtualListView::beginDrag(int row) {
    if (!m_model || row < 0 || row >= m_heights.count() || !m_model->canMoveRow(row))
        return;
    m_dragRow = row;
    m_pressRow = -1;
    if (QWidget* w = widgetForRow(row))
        w->hide();
    // A drag begun from a row's handle must keep reaching the list; the offscreen platform cannot grab.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        viewport()->grabMouse();
    emit dragStarted(row);
    const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
    if (viewport()->rect().contains(cursor))
        updateDrop(cursor);
}

void VirtualListView::updateDrop(QPoint pos) {
    if (!isDragging())
        return;
    const int n = m_heights.count();
    const long long y = (long long)m_offset + pos.y();
    int index = n;
    if (y <= 0) {
        index = 0;
    } else if (y < m_heights.total()) {
        const int row = m_heights.rowAt(y);
        const long long mid = m_heights.top(row) + m_heights.height(row) / 2;
        index = y < mid ? row : row + 1;
    }
    if (index != m_dropIndex) {
        m_dropIndex = index;
        emit dropIndexChanged(index);
    }
    const long long lineY = m_heights.top(std::min(index, n)) - (long long)std::llround(m_offset);
    m_dropLine->setGeometry(8, int(lineY) - 1, viewport()->width() - 16, 2);
    m_dropLine->show();
    m_dropLine->raise();
    // Near an edge, the list scrolls under the pointer.
    if (pos.y() < autoScrollMargin)
        scrollTo(m_offset - 8);
    else if (pos.y() > viewport()->height() - autoScrollMargin)
        scrollTo(m_offset + 8);
}

void VirtualListView::finishDrag(bool drop) {
    if (!isDragging())
        return;
    const int from = m_dragRow;
    const int index = m_dropIndex;
    m_dragRow = -1;
    m_dropIndex = -1;
    m_dropLine->hide();
    if (QWidget::mouseGrabber() == viewport())
        viewport()->releaseMouse();
    if (QWidget* w = widgetForRow(from))
        w->show();
    // The insertion index counts the dragged row itself; the row's index after the move does not.
    const int to = index > from ? index - 1 : index;
    if (drop && index >= 0 && to != from && m_model) {
        m_model->moveRow(from, to);
        emit dragFinished(from, to);
    } else {
        emit dragFinished(from, from);
    }
}

bool VirtualListView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            const long long y = (long long)m_offset + e->position().toPoint().y();
            m_pressRow = y < m_heights.total() ? m_heights.rowAt(y) : -1;
            m_pressPos = e->position().toPoint();
            if (m_pressRow >= 0)
                moveCurrent(m_pressRow, false);
            setFocus(Qt::MouseFocusReason);
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (isDragging()) {
            updateDrop(e->position().toPoint());
            return true;
        }
        if (m_pressRow >= 0 && (e->buttons() & Qt::LeftButton) &&
            (e->position().toPoint() - m_pressPos).manhattanLength() >= dragThreshold) {
            beginDrag(m_pressRow);
            updateDrop(e->position().toPoint());
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_pressRow = -1;
        if (isDragging())
            finishDrag(true);
        return true;
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        const long long y = (long long)m_offset + e->position().toPoint().y();
        if (y < m_heights.total())
            emit rowActivated(m_heights.rowAt(y));
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool VirtualListView::eventFilter(QObject* watched, QEvent* event) {
    // A row that takes focus (Tab, a click) becomes the current row.
    if (event->type() == QEvent::FocusIn) {
        const int row = rowOfWidget(qobject_cast<QWidget*>(watched));
        if (row >= 0 && row != m_current)
            moveCurrent(row, false);
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

} // namespace korvella

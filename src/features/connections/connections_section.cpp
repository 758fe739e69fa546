/*
 * Draws a collapsible section whose header toggles a body that holds a ConnectionsPanel in a
 * scroll area. The panel is created on expansion and dropped once the expander reports that it has
 * closed, so a collapsed section does not keep one. The section owns the expanded flag and the
 * suggestion count; the header reads both whenever it is refreshed, measured or painted, so they
 * must be changed before refresh is called. Height changes travel upwards from the panel through
 * the body to the section, which also tells a surrounding list.
 */
#include "features/connections/connections_section.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/connections/connection_view_parts.h"
#include "features/connections/connections_panel.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"
#include "shared/utils/text_scale.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kConnectionsSectionGlyph = 0xE33C; // hub
constexpr int kConnectionsSectionInset = 20;
constexpr int kConnectionsSectionMaxBody = 320;
constexpr int kConnectionsSectionBottom = 16;

TextStyle connectionsSectionTitleStyle() {
    return TextStyle::make(14, 600);
}

TextStyle connectionsSectionCountStyle() {
    return TextStyle::make(12, 500);
}

// Asks the widget itself first, then its layout, and falls back to the size hint when neither
// depends on the width. No content gives 0, which is the state after the panel has been dropped.
int connectionsSectionContentHeight(QWidget* content, int width) {
    if (!content)
        return 0;
    if (content->hasHeightForWidth())
        return content->heightForWidth(width);
    if (QLayout* layout = content->layout(); layout && layout->hasHeightForWidth())
        return layout->totalHeightForWidth(width);
    return content->sizeHint().height();
}

// The expanded body: the panel in a scroll area no taller than 320, with the section's margins around it.
class ConnectionsSectionBody : public QWidget {
public:
    ConnectionsSectionBody(QScrollArea* scroll, QWidget* parent)
        : QWidget(parent)
        , m_scroll(scroll) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The body has no layout: it takes the scroll area as its child and positions it in
        // place().
        m_scroll->setParent(this);
    }
    // Starts following the size of new content and measures the body again. A null argument is
    // allowed and only measures, which dropPanel uses after the content has been taken out.
    void watchContent(QWidget* content) {
        if (content)
            content->installEventFilter(this);
        updateGeometry();
        place();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return scrollHeight(width) + kConnectionsSectionBottom; }
    QSize sizeHint() const override {
        const int w = width() > 0 ? width() : 480;
        return {w, heightForWidth(w)};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The panel asks for a new layout when its rows change, and the body's height depends on
        // it. Comparing with the current widget ignores late events of a panel that has already
        // been taken out. The event is passed on, so the panel still handles it.
        if (watched == m_scroll->widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    int scrollHeight(int width) const {
        // A body 400 wide leaves 360 for the content. Content 500 high there is limited to 320 and
        // scrolls, so heightForWidth returns 320 + 16 = 336; content 100 high gives 116.
        const int inner = std::max(0, width - 2 * kConnectionsSectionInset);
        return std::min(kConnectionsSectionMaxBody, connectionsSectionContentHeight(m_scroll->widget(), inner));
    }
    void place() {
        m_scroll->setGeometry(kConnectionsSectionInset, 0, std::max(0, width() - 2 * kConnectionsSectionInset),
                              scrollHeight(width()));
    }
    QScrollArea* m_scroll;
};

} // namespace

QString connectionsPossibleText(qint64 count) {
    // A count of 3 gives "3 possible"; 0 or less gives an empty string, so no "0 possible" is
    // shown.
    return count >= 1 ? QString::number(count) + QStringLiteral(" possible") : QString();
}

// ---- ConnectionsSection --------------------------------------------------------------------------------

ConnectionsSection::ConnectionsSection(ProviderContainer& container, RouteNavigator* navigator, EntityKey item,
                                       QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_item(std::move(item))
    , m_header(new ConnectionsSectionHeader(this))
    , m_scroll(new QScrollArea) {
    setObjectName(QStringLiteral("connectionsSection"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_scroll->setObjectName(QStringLiteral("connectionsSectionScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, m_scroll));
    m_body = new ConnectionsSectionBody(m_scroll, nullptr);
    m_expander = new ConnectionsExpander(m_body, false, this);
    // The flag is checked again because the section may have been expanded once more while the
    // body was closing; the panel must then stay.
    connect(m_expander, &ConnectionsExpander::closed, this, [this] {
        if (!m_expanded)
            dropPanel();
    });
    auto* column = new QVBoxLayout(this);
    // The top margin of 1 keeps the header off the border line that paintEvent draws there.
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_expander);
    // While the count is loading without a value, or has failed, it is taken as 0 and nothing is
    // drawn for it.
    m_countWatch = watch(m_container, suggestionsCountProvider(m_item), this, [this](const auto& value) {
        showCount(value.hasValue() && !value.hasError() ? qint64(*value.valuePtr()) : 0);
    });
}

ConnectionsSection::~ConnectionsSection() = default;

ConnectionsSection::CountPlacement ConnectionsSection::countPlacement() const {
    // An expanded section draws no count. Otherwise large text moves it to a line of its own below
    // the title, where it does not take width from the title as the badge does.
    if (m_expanded || m_count < 1)
        return CountPlacement::none;
    return drawsLargeText() ? CountPlacement::line : CountPlacement::badge;
}

void ConnectionsSection::toggle() {
    selectionFeedback();
    setExpanded(!m_expanded);
}

void ConnectionsSection::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    // Set before the expander and the header are told, since the closed handler and refresh both
    // read it.
    m_expanded = expanded;
    // A panel that is still there, because the section was reopened before the body had closed, is
    // used again with its state.
    if (expanded && !m_panel) {
        m_panel = new ConnectionsPanel(m_container, m_navigator, m_item);
        m_scroll->setWidget(m_panel);
        // QScrollArea::setWidget turns on background filling for its widget, so this has to come
        // after that call. With both fills off, the surface painted by the section shows through.
        m_scroll->widget()->setAutoFillBackground(false);
        m_scroll->viewport()->setAutoFillBackground(false);
        static_cast<ConnectionsSectionBody*>(m_body)->watchContent(m_panel);
    }
    // The panel is in place by now, so the expander opens a body that already has its full height.
    m_expander->setExpanded(expanded);
    m_header->refresh(true);
    updateGeometry();
}

void ConnectionsSection::dropPanel() {
    if (!m_panel)
        return;
    // Later: a row of the panel may be what asked for the collapse.
    QWidget* panel = m_scroll->takeWidget();
    if (panel) {
        panel->hide();
        panel->deleteLater();
    }
    // The next expansion makes a new panel, whose inner sections start collapsed again.
    m_panel = nullptr;
    static_cast<ConnectionsSectionBody*>(m_body)->watchContent(nullptr);
}

void ConnectionsSection::showCount(qint64 count) {
    m_count = count;
    m_header->refresh(false);
    // The count can change the header's height: a badge narrows the title, and a separate line
    // adds to it.
    updateGeometry();
}

bool ConnectionsSection::event(QEvent* event) {
    // The base class handles the event first and its result is returned unchanged; the list is
    // only notified.
    const bool handled = QWidget::event(event);
    // Inside a list (an area's rows) the row is measured again as the body opens, closes or grows.
    if (event->type() == QEvent::LayoutRequest)
        VirtualListView::rowSizeChanged(this);
    return handled;
}

void ConnectionsSection::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    p.fillRect(rect(), colors.surface);
    p.fillRect(QRect(0, 0, width(), 1), colors.border);
}

// ---- ConnectionsSectionHeader --------------------------------------------------------------------------

ConnectionsSectionHeader::ConnectionsSectionHeader(ConnectionsSection* section)
    : QWidget(section)
    , m_section(section)
    , m_turn(new AnimationController(this, std::chrono::milliseconds(180))) {
    setObjectName(QStringLiteral("connectionsSectionHeader"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleRole(this, QAccessible::Button);
    setAccessibleName(QStringLiteral("Connections"));
    connect(m_turn, &AnimationController::valueChanged, this, [this] { update(); });
    // Called while the section is still initialising its members, so the flag and the count it
    // reads must be initialised before m_header.
    refresh(false);
}

QString ConnectionsSectionHeader::drawnCountText() const {
    return m_section->countPlacement() == ConnectionsSection::CountPlacement::none
               ? QString()
               : connectionsPossibleText(m_section->possibleCount());
}

double ConnectionsSectionHeader::chevronTurn() const {
    return m_turn->value();
}

void ConnectionsSectionHeader::refresh(bool animate) {
    const double target = m_section->isExpanded() ? 1.0 : 0.0;
    // Only a toggle asks for the animation, and reduced motion overrides it. A count update or the
    // first refresh sets the end value directly.
    if (animate && !reduceMotionOf(this))
        m_turn->animateTo(target);
    else
        m_turn->setValue(target);
    // The value stays for assistive technology while expanded, though it is no longer drawn.
    setAccessibleDescription(connectionsPossibleText(m_section->possibleCount()));
    setProperty("expanded", m_section->isExpanded());
    updateGeometry();
    update();
}

double ConnectionsSectionHeader::titleRoom(int width) const {
    // Icon (20) and its gap (12) on the left, the chevron (20) and its gap on the right.
    return std::max(0, width - 2 * kConnectionsSectionInset - 32 - 32);
}

// Has to use the same room, gaps and styles as paintEvent, or the text no longer fits the height.
// A title 20 high with a count line of 16 gives 20 + 2 + 16 = 38, plus 16 of padding, so 54; the
// title alone gives 36 and is raised to 44.
int ConnectionsSectionHeader::heightForWidth(int width) const {
    const ConnectionsSection::CountPlacement placement = m_section->countPlacement();
    double room = titleRoom(width);
    if (placement == ConnectionsSection::CountPlacement::badge)
        room -= 8 + connectionsBadgeWidth(connectionsPossibleText(m_section->possibleCount()));
    double h = TextBlock{connectionsSectionTitleStyle(), QStringLiteral("Connections"), Qt::AlignLeft, 2}
                   .measure(std::max(1.0, room))
                   .height();
    if (placement == ConnectionsSection::CountPlacement::line)
        h += 2 + connectionsSectionCountStyle().lineHeight();
    return std::max(44, int(std::ceil(h)) + 16);
}

QSize ConnectionsSectionHeader::sizeHint() const {
    const int w = width() > 0 ? width() : 480;
    return {w, heightForWidth(w)};
}

void ConnectionsSectionHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (m_hovered || hasFocus())
        p.fillRect(rect(), withOpacity(colors.textPrimary, 0.03));
    const double mid = height() / 2.0;
    const double left = kConnectionsSectionInset;
    IconPainter::paint(p, QRectF(left, mid - 10, 20, 20), kConnectionsSectionGlyph, 20, colors.textSecondary);
    const ConnectionsSection::CountPlacement placement = m_section->countPlacement();
    const QString count = connectionsPossibleText(m_section->possibleCount());
    double room = titleRoom(width());
    if (placement == ConnectionsSection::CountPlacement::badge)
        room -= 8 + connectionsBadgeWidth(count);
    room = std::max(1.0, room);
    const TextBlock title{connectionsSectionTitleStyle(), QStringLiteral("Connections"), Qt::AlignLeft, 2};
    const QSizeF titleSize = title.measure(room);
    double textHeight = titleSize.height();
    if (placement == ConnectionsSection::CountPlacement::line)
        textHeight += 2 + connectionsSectionCountStyle().lineHeight();
    // Title and count line are centred as one block: with a height of 54 and 38 of text, it starts
    // at 27 - 19 = 8.
    const double top = mid - textHeight / 2;
    const double titleLeft = left + 32;
    title.paint(p, QRectF(titleLeft, top, room, titleSize.height()), colors.textPrimary);
    if (placement == ConnectionsSection::CountPlacement::badge) {
        // The badge follows the end of the drawn words, not the end of the room. A title too long
        // for one line is capped at the room, which puts the badge right behind it in the space
        // that was subtracted above.
        const double titleWidth = std::min(
            room,
            QFontMetricsF(connectionsSectionTitleStyle().font()).horizontalAdvance(QStringLiteral("Connections")));
        paintConnectionsBadge(p, titleLeft + titleWidth + 8, top + titleSize.height() / 2, count, this);
    } else if (placement == ConnectionsSection::CountPlacement::line) {
        paintOneLine(p,
                     QRectF(titleLeft, top + titleSize.height() + 2, room, connectionsSectionCountStyle().lineHeight()),
                     connectionsSectionCountStyle(), count, colors.textSecondary);
    }
    paintConnectionsChevron(p, QRectF(width() - kConnectionsSectionInset - 20, mid - 10, 20, 20), m_turn->value(),
                            colors.textTertiary);
}

void ConnectionsSectionHeader::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left button released inside the header toggles, so dragging off it before letting go
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_section->toggle();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ConnectionsSectionHeader::keyPressEvent(QKeyEvent* event) {
    // Gives the keyboard the same toggle as the mouse; other keys go on to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        m_section->toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ConnectionsSectionHeader::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void ConnectionsSectionHeader::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}

} // namespace korvella

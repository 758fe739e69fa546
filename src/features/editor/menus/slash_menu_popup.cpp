/*
 * Paints and scrolls the list of insertable blocks and turns mouse taps into picked row indexes.
 * setContent() stores the groups, then lays them out into m_lines, whose rectangles are in
 * unscrolled content coordinates; painting, hit testing and scrolling all read those lines.
 * m_scroll is the one offset between content and widget coordinates and is kept between 0 and
 * maxScroll(). Three animation controllers drive the entrance, the highlight's cross-fade and the
 * scroll to a highlighted row. Layout has to be redone before any scrolling, because the scroll
 * target comes from the laid out rectangles.
 */
#include "features/editor/menus/slash_menu_popup.h"

#include "features/editor/engine/editor_popup_placement.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/wrapped_lines.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr qreal kSlashRadius = 12;
constexpr qreal kSlashListTop = 4;
constexpr qreal kSlashListBottom = 6;
constexpr qreal kSlashPadH = 14;
constexpr qreal kSlashRowPadV = 7;
constexpr qreal kSlashIcon = 18;
constexpr qreal kSlashIconGap = 12;
constexpr qreal kSlashHeaderTop = 10;
constexpr qreal kSlashHeaderBottom = 4;
constexpr qreal kSlashEntranceSlide = 6;

TextStyle slashHeaderStyle() {
    return TextStyle::make(11, 600, 0.6);
}
// The highlighted title is heavier and so may be wider, which means it can wrap differently from
// the same title at rest.
TextStyle slashTitleStyle(bool highlighted) {
    return TextStyle::make(13.5, highlighted ? 600 : 500);
}
TextStyle slashDescriptionStyle() {
    return TextStyle::make(12, 400);
}

// Layout and painting both take their line height from here; if they differed, text would drift
// out of its row.
qreal slashLineStep(const TextStyle& style) {
    return QFontMetricsF(style.font()).lineSpacing();
}

} // namespace

// The highlight and scroll controllers start at 1, their settled state, so the first paint shows
// no half-finished motion. Only the entrance starts running here, or jumps to its end under
// reduced motion.
SlashMenuPopup::SlashMenuPopup(std::function<void(int)> onPick, QWidget* parent)
    : QWidget(parent)
    , m_onPick(std::move(onPick))
    , m_entrance(new AnimationController(this, std::chrono::milliseconds(150)))
    , m_highlightLook(new AnimationController(this, std::chrono::milliseconds(200), std::nullopt, 1.0))
    , m_scrollMotion(new AnimationController(this, std::chrono::milliseconds(150), std::nullopt, 1.0)) {
    setObjectName(QStringLiteral("slashMenuPopup"));
    setAccessibleName(QStringLiteral("Insert a block"));
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt sends move events only while a button is held, and the hover row would
    // not follow the pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFixedWidth(slashMenuWidth);
    connect(m_entrance, &AnimationController::valueChanged, this, [this] { update(); });
    connect(m_highlightLook, &AnimationController::valueChanged, this, [this] { update(); });
    connect(m_scrollMotion, &AnimationController::valueChanged, this, [this](double t) {
        const qreal eased = Curves::easeOutCubic()(t);
        // Clamped at each step because the content or the height may change while the motion runs.
        m_scroll = std::clamp(m_scrollFrom + (m_scrollTo - m_scrollFrom) * eased, 0.0, maxScroll());
        update();
    });
    if (reduceMotionOf(this))
        m_entrance->setValue(1);
    else
        m_entrance->forward();
}

// Replaces what is shown and decides how the change looks. Different rows mean a new filter
// result: the list jumps to the top with the highlight settled. The same rows with another
// highlight mean a move by key: the highlight cross-fades and the list scrolls to follow it.
void SlashMenuPopup::setContent(std::vector<VisibleSlashGroup> groups, const QString& query, int highlighted) {
    const int before = m_highlighted;
    const bool sameRows = groups.size() == m_groups.size() &&
                          std::equal(groups.begin(), groups.end(), m_groups.begin(), [](const auto& a, const auto& b) {
                              return a.title == b.title && a.items == b.items;
                          });
    m_groups = std::move(groups);
    m_query = query;
    m_highlighted = highlighted;
    // Needed even when only the highlight moved, since the title's weight affects its wrapping and
    // with it the row heights. It also has to come before the scrolling below, which reads the new
    // rectangles.
    relayoutLines();
    if (!sameRows) {
        setScroll(0);
        m_highlightLook->setValue(1);
        // No item row has index -1, so nothing fades out. Header lines carry -1 too, but painting
        // finishes with them before it looks at the fade.
        m_fadingFrom = -1;
    } else if (before != highlighted) {
        m_fadingFrom = before;
        if (reduceMotionOf(this))
            m_highlightLook->setValue(1);
        else
            m_highlightLook->forward(0.0);
        // A larger index counts as moving down, so the row is aligned to the lower edge, otherwise
        // to the upper one.
        scrollToHighlighted(highlighted > before);
    }
    const QStringList titles = rowTitles();
    setAccessibleDescription(showsNoMatch()                ? noMatchText()
                             : highlighted < titles.size() ? titles.at(highlighted)
                                                           : QString());
    updateGeometry();
    update();
}

QString SlashMenuPopup::noMatchText() const {
    return QStringLiteral("No blocks match \"") + m_query + QLatin1Char('"');
}

// Titles in display order without the headers, so that a position here is a flat index. This holds
// as long as each group's startIndex continues the count: groups of 3 and 2 items start at 0 and
// 3.
QStringList SlashMenuPopup::rowTitles() const {
    QStringList titles;
    for (const VisibleSlashGroup& group : m_groups) {
        for (const SlashItem* item : group.items)
            titles << item->title;
    }
    return titles;
}

// Stacks headers and rows from top to bottom, with y as the running edge. With a menu width of 300
// the text gets 300 - 28 - 18 - 12 = 242, the same width paintEvent() arrives at.
void SlashMenuPopup::relayoutLines() {
    m_lines.clear();
    const qreal width = slashMenuWidth;
    qreal y = kSlashListTop;
    const qreal textWidth = width - 2 * kSlashPadH - kSlashIcon - kSlashIconGap;
    for (const VisibleSlashGroup& group : m_groups) {
        Line header;
        header.header = true;
        header.title = group.title;
        const qreal headerHeight = kSlashHeaderTop + slashLineStep(slashHeaderStyle()) + kSlashHeaderBottom;
        header.rect = QRectF(0, y, width, headerHeight);
        y += headerHeight;
        m_lines.push_back(header);
        int index = group.startIndex;
        for (const SlashItem* item : group.items) {
            Line row;
            row.flatIndex = index;
            row.item = item;
            const TextStyle title = slashTitleStyle(index == m_highlighted);
            row.titleLines = wrappedLines(item->title, title.font(), textWidth, 2);
            row.descriptionLines = wrappedLines(item->description, slashDescriptionStyle().font(), textWidth, 2);
            const qreal text = row.titleLines.size() * slashLineStep(title) + 1 +
                               row.descriptionLines.size() * slashLineStep(slashDescriptionStyle());
            // The icon sets the least height, 18 + 14 = 32. A title line of 18 and a description
            // line of 16 with the 1 between them make 35, and 49 with padding.
            const qreal height = std::max(text, kSlashIcon) + 2 * kSlashRowPadV;
            row.rect = QRectF(0, y, width, std::ceil(height));
            y += row.rect.height();
            m_lines.push_back(row);
            ++index;
        }
    }
    m_listHeight = y + kSlashListBottom;
}

// The no-match branch adds up the same insets, wrap width and line steps that paintEvent() uses
// for that text; change both together.
qreal SlashMenuPopup::contentHeight() const {
    if (m_groups.empty()) {
        const TextStyle first = TextStyle::make(13, 400);
        const QStringList lines = wrappedLines(noMatchText(), first.font(), slashMenuWidth - 32, 2);
        return 16 + std::max<qsizetype>(1, lines.size()) * slashLineStep(first) + 2 +
               slashLineStep(TextStyle::make(11.5, 400)) + 14;
    }
    return m_listHeight;
}

qreal SlashMenuPopup::maxScroll() const {
    // Never negative, which also keeps the clamps that use it as their upper bound valid. Content
    // of 500 in a height of 340 can scroll by 160.
    return std::max<qreal>(0, contentHeight() - height());
}

QSize SlashMenuPopup::sizeHint() const {
    return {slashMenuWidth, int(std::ceil(std::min<qreal>(contentHeight(), slashMenuMaxHeight)))};
}

QRect SlashMenuPopup::rowRect(int flatIndex) const {
    for (const Line& line : m_lines) {
        if (!line.header && line.flatIndex == flatIndex)
            return line.rect.translated(0, -m_scroll).toAlignedRect();
    }
    return {};
}

void SlashMenuPopup::setScroll(qreal offset) {
    // A running scroll motion would overwrite the new offset at its next step.
    m_scrollMotion->stop();
    m_scroll = std::clamp(offset, 0.0, maxScroll());
    update();
}

// Moves the list just far enough to show the highlighted row, and not at all when the row is
// already in full view. The offset is added back because rowRect() answers in scrolled widget
// coordinates.
void SlashMenuPopup::scrollToHighlighted(bool grew) {
    const QRect row = rowRect(m_highlighted);
    if (row.isEmpty())
        return;
    const qreal top = row.top() + m_scroll;
    const qreal bottom = top + row.height();
    qreal target = m_scroll;
    // In a height of 340 at offset 0, a row from 330 to 380 reached from above gives 380 + 6 - 340
    // = 46, which puts it at the lower edge with the list's bottom padding.
    if (top < m_scroll || bottom > m_scroll + height())
        target = grew ? bottom + kSlashListBottom - height() : top - kSlashListTop;
    // The first or last row brings the group title or the list's end along.
    if (m_highlighted == 0)
        target = 0;
    target = std::clamp(target, 0.0, maxScroll());
    if (std::abs(target - m_scroll) < 0.5)
        return;
    if (reduceMotionOf(this)) {
        setScroll(target);
        return;
    }
    m_scrollFrom = m_scroll;
    m_scrollTo = target;
    m_scrollMotion->forward(0.0);
}

// The reverse of rowRect(): the offset is added to get content coordinates. Headers and the
// padding around the list give -1.
int SlashMenuPopup::rowAt(QPointF point) const {
    const QPointF content(point.x(), point.y() + m_scroll);
    for (const Line& line : m_lines) {
        if (!line.header && line.rect.contains(content))
            return line.flatIndex;
    }
    return -1;
}

void SlashMenuPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = QRectF(rect());
    QPainterPath clip;
    clip.addRoundedRect(box, kSlashRadius, kSlashRadius);
    // Keeps row backgrounds, which span the full width, inside the rounded corners.
    p.setClipPath(clip);
    p.fillRect(box, colors.surface);

    const qreal entrance = Curves::easeOutCubic()(m_entrance->value());
    // Set after the surface is filled, so only the content fades in and slides up by 6; the panel
    // itself is solid from the first frame.
    p.setOpacity(entrance);
    p.translate(0, (1 - entrance) * kSlashEntranceSlide);

    if (m_groups.empty()) {
        const TextStyle first = TextStyle::make(13, 400);
        const TextStyle hint = TextStyle::make(11.5, 400);
        qreal y = 16;
        p.setFont(first.font());
        p.setPen(colors.textSecondary);
        for (const QString& line : wrappedLines(noMatchText(), first.font(), width() - 32, 2)) {
            p.drawText(QRectF(16, y, width() - 32, slashLineStep(first)), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += slashLineStep(first);
        }
        y += 2;
        p.setFont(hint.font());
        p.setPen(colors.textTertiary);
        p.drawText(QRectF(16, y, width() - 32, slashLineStep(hint)), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Esc to dismiss · keep typing to search"));
    } else {
        p.translate(0, -m_scroll);
        const qreal look = m_highlightLook->value();
        for (const Line& line : m_lines) {
            // Lines wholly outside the visible band are skipped; both sides of the comparison are
            // content coordinates.
            if (line.rect.bottom() < m_scroll || line.rect.top() > m_scroll + height())
                continue;
            if (line.header) {
                p.setFont(slashHeaderStyle().font());
                p.setPen(colors.textTertiary);
                const QRectF text(kSlashPadH, line.rect.top() + kSlashHeaderTop, line.rect.width() - 2 * kSlashPadH,
                                  slashLineStep(slashHeaderStyle()));
                p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, line.title);
                continue;
            }
            const bool highlighted = line.flatIndex == m_highlighted;
            // The highlight moves over 200 ms: the new row fills in while the old one fades out.
            const qreal fill = highlighted ? look : line.flatIndex == m_fadingFrom ? 1 - look : 0;
            QColor background = line.flatIndex == m_hovered && !highlighted ? colors.surfaceSunken : QColor();
            // Over a hover background the accent is blended in; on a bare row its own alpha is
            // scaled, so the surface shows through.
            if (fill > 0)
                background = background.isValid() ? blendColors(background, colors.accentSoft, fill)
                                                  : withOpacity(colors.accentSoft, colors.accentSoft.alphaF() * fill);
            if (background.isValid())
                p.fillRect(line.rect, background);
            const TextStyle title = slashTitleStyle(highlighted);
            const qreal titleStep = slashLineStep(title);
            const qreal descriptionStep = slashLineStep(slashDescriptionStyle());
            const qreal textHeight =
                line.titleLines.size() * titleStep + 1 + line.descriptionLines.size() * descriptionStep;
            const qreal textLeft = kSlashPadH + kSlashIcon + kSlashIconGap;
            const qreal textWidth = line.rect.width() - textLeft - kSlashPadH;
            qreal y = line.rect.top() + (line.rect.height() - textHeight) / 2;
            const QRectF icon(kSlashPadH, line.rect.top() + (line.rect.height() - kSlashIcon) / 2, kSlashIcon,
                              kSlashIcon);
            IconPainter::paint(p, icon, line.item->icon, kSlashIcon, highlighted ? accentColor : colors.textTertiary,
                               line.item->mirroredInRightToLeft && layoutDirection() == Qt::RightToLeft);
            p.setFont(title.font());
            p.setPen(highlighted ? colors.textPrimary : colors.textBody);
            for (const QString& text : line.titleLines) {
                p.drawText(QRectF(textLeft, y, textWidth, titleStep), Qt::AlignLeft | Qt::AlignVCenter, text);
                y += titleStep;
            }
            y += 1;
            p.setFont(slashDescriptionStyle().font());
            p.setPen(colors.textSecondary);
            for (const QString& text : line.descriptionLines) {
                p.drawText(QRectF(textLeft, y, textWidth, descriptionStep), Qt::AlignLeft | Qt::AlignVCenter, text);
                y += descriptionStep;
            }
        }
    }
    // The border must not slide, fade or be clipped with the content. Its half-pixel inset keeps
    // the one-pixel line wholly inside the widget.
    p.resetTransform();
    p.setOpacity(1);
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colors.border, 1));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kSlashRadius, kSlashRadius);
}

void SlashMenuPopup::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    // Devices that report pixels scroll by exactly that much; otherwise one wheel notch of 120
    // moves 48 pixels. Turning the wheel up gives a positive delta and so a smaller offset.
    const qreal delta = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * 48;
    setScroll(m_scroll - delta);
    event->accept();
}

void SlashMenuPopup::mouseMoveEvent(QMouseEvent* event) {
    const int row = rowAt(event->position());
    if (row != m_hovered) {
        m_hovered = row;
        setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void SlashMenuPopup::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = rowAt(event->position());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SlashMenuPopup::mouseReleaseEvent(QMouseEvent* event) {
    const int row = rowAt(event->position());
    // A tap needs press and release on the same row. The check for row >= 0 matters because a
    // press and a release both off the rows would match as -1. The pressed row is cleared either
    // way.
    const bool tapped = event->button() == Qt::LeftButton && row >= 0 && row == m_pressed;
    m_pressed = -1;
    if (!tapped) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // The pick closes the popup that owns this widget: work from a copy.
    if (auto pick = m_onPick)
        pick(row);
}

void SlashMenuPopup::leaveEvent(QEvent* event) {
    m_hovered = -1;
    update();
    QWidget::leaveEvent(event);
}

void SlashMenuPopup::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A taller popup has less to scroll, so an offset that was valid before may now lie past the
    // end.
    m_scroll = std::clamp(m_scroll, 0.0, maxScroll());
}

} // namespace korvella

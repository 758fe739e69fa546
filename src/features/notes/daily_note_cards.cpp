/*
 * Draws two cards for the day's note and opens that note when one is pressed. Both cards watch the
 * enabled flag and the note, and each change runs refresh(), which reads the providers again
 * instead of trusting the value handed to the callback. In the larger card a fold travels in a
 * circle: the chevron flips the stored flag, the watch calls refresh(), refresh() starts the body
 * animation, and each step of it sets how much of the preview is revealed. Each change of height
 * is announced so that the surrounding list can measure again.
 */
#include "features/notes/daily_note_cards.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "core/time/device_timezone.h"
#include "features/notes/daily_note_notifier.h"
#include "features/notes/daily_note_preferences.h"
#include "features/notes/note_display.h"
#include "features/notes/note_mutations.h"
#include "features/notes/note_panel_parts.h"
#include "features/notes/note_panel_session.h"
#include "features/tasks/task_providers.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/date_labels.h"
#include "shared/utils/motion_settings.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kDailyNoteMarkGlyph = 0xF030F;      // event_note
constexpr char32_t kDailyNoteCardChevron = 0xE15F;     // chevron_right
constexpr char32_t kTodayNoteOpenArrow = 0xF579;       // chevron_right
constexpr char32_t kTodayNoteCollapseChevron = 0xF720; // expand_more
const QColor kDailyNoteDotColor{0x7A, 0x85, 0x60};
constexpr int kTodayNoteCardPadding = 14;
constexpr double kTodayNoteCardRadius = 12;

// Mixes the surface with at most 3 % of the text colour and keeps the surface's own alpha, so a
// hovered card covers what lies behind it exactly as before. At hover 0.5 the share is 0.015; at 0
// the result is the plain surface.
QColor todayNoteHoverBackground(const AppColors& colors, double hover) {
    QColor over = colors.textPrimary;
    const double alpha = 0.03 * hover;
    const QColor base = colors.surface;
    return QColor::fromRgbF(float(base.redF() * (1 - alpha) + over.redF() * alpha),
                            float(base.greenF() * (1 - alpha) + over.greenF() * alpha),
                            float(base.blueF() * (1 - alpha) + over.blueF() * alpha), float(base.alphaF()));
}

void paintDailyNoteCardBox(QPainter& p, QWidget* widget, const QColor& fill) {
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(widget);
    // A 1 px pen is centred on its path, so insetting by half a pixel puts the whole stroke inside
    // the widget; on the bare rect its outer half would be cut off.
    const QRectF box = QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, kTodayNoteCardRadius, kTodayNoteCardRadius);
}

// The daily note state as the cards read it: error first, then data (also while loading again), else loading.
enum class DailyNoteCardState { loading, error, none, note };

// Two levels are told apart here: a null valuePtr() means nothing has loaded, while a pointer to
// an empty optional means the load finished and there is no note. With the error tested first, a
// value that carries both an error and an older note counts as error.
DailyNoteCardState dailyNoteCardStateOf(const AsyncValue<std::optional<Note>>& value) {
    if (value.hasError())
        return DailyNoteCardState::error;
    if (const auto* held = value.valuePtr())
        return *held ? DailyNoteCardState::note : DailyNoteCardState::none;
    return DailyNoteCardState::loading;
}

} // namespace

// ---- TodayNotePreview

TodayNotePreview::TodayNotePreview(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The prompt is italic, which can change line breaks and height, so measuring and painting both
// take their font from here.
QFont TodayNotePreview::textFont() const {
    QFont font = TextStyle::make(13, 400, 0, 1.4).font();
    font.setItalic(m_prompt);
    return font;
}

// The card calls this on every refresh, also on the minute tick, so unchanged text returns before
// it can cause a layout pass. A change of `prompt` alone still counts, as it alters the font and
// the colour.
void TodayNotePreview::setText(const QString& text, bool prompt) {
    if (text == m_text && prompt == m_prompt)
        return;
    m_text = text;
    m_prompt = prompt;
    setAccessibleName(text);
    updateGeometry();
    update();
}

// The reveal scales the height and not just the picture, hence the new geometry along with the
// repaint.
void TodayNotePreview::setReveal(double reveal) {
    reveal = std::clamp(reveal, 0.0, 1.0);
    if (reveal == m_reveal)
        return;
    m_reveal = reveal;
    updateGeometry();
    update();
}

// Breaks the text anew for the given width. naturalHeight() and paintEvent() share this result, so
// the space asked for and the lines drawn agree at the same width.
QStringList TodayNotePreview::linesAt(int width) const {
    return clampedNoteTextLines(m_text, textFont(), width, maxLines);
}

int TodayNotePreview::naturalHeight(int width) const {
    const QFontMetricsF metrics(textFont());
    // Counts at least one line, so a text that yields no lines still keeps the height of one.
    const int lines = std::max<int>(1, int(linesAt(width).size()));
    // Rounded up so that the last line does not lose a fraction of a pixel: two lines at a spacing
    // of 18.2 need 36.4 and get 37.
    return int(std::ceil(metrics.lineSpacing() * lines));
}

// The natural height times the reveal: 37 px at a reveal of 0.5 gives 18.5, rounded to 19, and at
// 0 the preview asks for no height.
int TodayNotePreview::heightForWidth(int width) const {
    return int(std::round(naturalHeight(width) * m_reveal));
}

QSize TodayNotePreview::sizeHint() const {
    const int width = this->width() > 0 ? this->width() : 320;
    return {320, heightForWidth(width)};
}

void TodayNotePreview::paintEvent(QPaintEvent*) {
    if (m_reveal <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // While the card folds, the widget is shorter than its text. The lines keep their places from
    // the top and are cut at the lower edge, so the text is covered and not squeezed.
    p.setClipRect(rect());
    const AppColors& colors = AppColors::of(this);
    const QFont font = textFont();
    p.setFont(font);
    p.setPen(m_prompt ? colors.textTertiary : colors.textSecondary);
    const QFontMetricsF metrics(font);
    qreal y = 0;
    for (const QString& line : linesAt(width())) {
        // drawText() takes the baseline, not the top. The leading is split evenly above and below
        // the glyphs: with a spacing of 20, a height of 16 and an ascent of 12, the first baseline
        // is at 12 + 2 = 14 and the second at 34.
        p.drawText(QPointF(0, y + metrics.ascent() + (metrics.lineSpacing() - metrics.height()) / 2), line);
        y += metrics.lineSpacing();
    }
}

// ---- TodayNoteChevron

TodayNoteChevron::TodayNoteChevron(std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_turn(new AnimationController(this, std::chrono::milliseconds(200), std::nullopt, 0.0)) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Collapse today's note"));
    setAccessibleRole(this, QAccessible::Button);
    connect(m_turn, &AnimationController::valueChanged, this, [this] { update(); });
}

void TodayNoteChevron::setCollapsed(bool collapsed, bool animate) {
    setAccessibleName(collapsed ? QStringLiteral("Expand today's note") : QStringLiteral("Collapse today's note"));
    // An animated call for the state already held leaves a running turn alone. A call without
    // animation returns only if the turn already stands at its end value; otherwise it goes on to
    // set that value directly.
    if (collapsed == m_collapsed && (animate || m_turn->value() == (collapsed ? 1.0 : 0.0)))
        return;
    m_collapsed = collapsed;
    if (!animate) {
        m_turn->setValue(collapsed ? 1.0 : 0.0);
        update();
        return;
    }
    m_turn->animateTo(collapsed ? 1.0 : 0.0);
}

// Runs from 0° when open to -90° when collapsed. Negative angles turn counterclockwise in
// QPainter, so the downward chevron ends up pointing right.
double TodayNoteChevron::angle() const {
    static const Curve curve = Curves::easeInOut();
    return -90.0 * curve(m_turn->value());
}

void TodayNoteChevron::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (hovered() || keyboardFocus()) {
        QColor tint = colors.textPrimary;
        tint.setAlphaF(0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    // QPainter rotates about its origin, so the origin is moved to the centre for the turn and
    // then back; without this the glyph would swing around the top left corner.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(angle());
    p.translate(-width() / 2.0, -height() / 2.0);
    IconPainter::paint(p, QRectF(rect()), kTodayNoteCollapseChevron, 20, colors.textTertiary);
}

// ---- TodayNoteCard

QString TodayNoteCard::relativeEditedTime(const DateTime& now, const DateTime& editedAt) {
    // Each unit is cut down, not rounded: 119 seconds read "1m ago" and 13 days "1w ago". An edit
    // time ahead of `now` gives a negative number and so also reads "just now". Weeks are the
    // largest unit, so 60 days become "8w ago".
    const qint64 seconds = (now.microsecondsSinceEpoch() - editedAt.microsecondsSinceEpoch()) / 1000000;
    if (seconds < 60)
        return QStringLiteral("just now");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m ago");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("h ago");
    const qint64 days = hours / 24;
    if (days < 7)
        return QString::number(days) + QStringLiteral("d ago");
    return QString::number(days / 7) + QStringLiteral("w ago");
}

// The entry animation starts at 0, so the card stays transparent until its first shown refresh,
// and the body starts at 1, unfolded. The watches are made last because their callback, refresh(),
// uses the labels, the timer and the chevron built before them.
TodayNoteCard::TodayNoteCard(ProviderContainer& container, RouteNavigator* navigator, bool collapsible, QWidget* parent)
    : PressableControl([this] { openNote(); }, parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_collapsible(collapsible)
    , m_content(new QWidget(this))
    , m_opacity(new QGraphicsOpacityEffect(m_content))
    , m_lastEdited(new NoteThemedLabel(QString(), NoteThemedLabel::Tone::tertiary, m_content))
    , m_preview(new TodayNotePreview(m_content))
    , m_hover(new AnimationController(this, std::chrono::milliseconds(150), std::nullopt, 0.0))
    , m_entry(new AnimationController(this, std::chrono::milliseconds(300), std::nullopt, 0.0))
    , m_body(new AnimationController(this, std::chrono::milliseconds(200), std::nullopt, 1.0)) {
    setObjectName(QStringLiteral("todayNoteCard"));
    setAccessibleName(QStringLiteral("Today's note"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(kTodayNoteCardPadding, 12, kTodayNoteCardPadding - 4, 12);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* mark = new IconView(kDailyNoteMarkGlyph, 18, m_content);
    mark->setColor(accentColor);
    header->addWidget(mark);
    auto* title = new NoteThemedLabel(QStringLiteral("Today's note"), NoteThemedLabel::Tone::primary, m_content);
    title->setObjectName(QStringLiteral("todayNoteTitle"));
    title->setFont(TextStyle::make(14, 600, -0.1).font());
    header->addWidget(title);
    header->addStretch(1);
    m_lastEdited->setObjectName(QStringLiteral("todayNoteLastEdited"));
    m_lastEdited->setFont(TextStyle::make(11, 500).font());
    header->addWidget(m_lastEdited);
    // Only one of the two trailing icons is built, so code that touches the chevron has to check
    // for it first, as refresh() does.
    if (collapsible) {
        m_chevron = new TodayNoteChevron(
            [this] {
                selectionFeedback();
                toggleCollapsed();
            },
            m_content);
        m_chevron->setObjectName(QStringLiteral("todayNoteChevron"));
        header->addWidget(m_chevron);
    } else {
        m_openArrow = new IconView(kTodayNoteOpenArrow, 18, m_content);
        m_openArrow->setObjectName(QStringLiteral("todayNoteOpenArrow"));
        m_openArrow->setMirroredInRightToLeft(true);
        header->addWidget(m_openArrow);
    }
    column->addLayout(header);
    m_preview->setObjectName(QStringLiteral("todayNotePreview"));
    auto* bodyRow = new QHBoxLayout;
    // The left inset of 26 is the 18 px mark plus the header's spacing of 8, which starts the
    // preview under the title. On the right, 4 plus the column's margin of 10 equals the card
    // padding of 14.
    bodyRow->setContentsMargins(26, 0, 4, 0);
    bodyRow->addWidget(m_preview);
    column->addLayout(bodyRow);
    // Matches the entry animation's start at 0. The effect covers only the content; the card's own
    // box is faded to the same curve in paintEvent().
    m_opacity->setOpacity(0);
    m_content->setGraphicsEffect(m_opacity);

    connect(m_hover, &AnimationController::valueChanged, this, [this] { update(); });
    connect(m_entry, &AnimationController::valueChanged, this, [this] {
        static const Curve curve = Curves::easeOut();
        m_opacity->setOpacity(curve(m_entry->value()));
        placeContent();
    });
    connect(m_body, &AnimationController::valueChanged, this, [this] { applyReveal(); });

    // Keeps the "Last edited" text moving while the note itself does not change. The timer fires
    // once, so the callback starts it again after each refresh.
    m_minuteTimer = container.read(noteTimersProvider)
                        ->createTimer(
                            [this] {
                                refresh();
                                m_minuteTimer->start(std::chrono::minutes(1));
                            },
                            TimerMode::SingleShot);

    m_enabledWatch = watch(container, dailyNoteEnabledProvider, this, [this](bool) { refresh(); });
    m_noteWatch =
        watch(container, dailyNoteProvider, this, [this](const AsyncValue<std::optional<Note>>&) { refresh(); });
    // A card that cannot fold neither watches the stored flag nor follows it in refresh().
    if (collapsible)
        m_collapsedWatch = watch(container, dailyNoteCollapsedProvider, this, [this](bool) { refresh(); });
}

TodayNoteCard::~TodayNoteCard() = default;

double TodayNoteCard::hoverProgress() const {
    return m_hover->value();
}

double TodayNoteCard::entryProgress() const {
    return m_entry->value();
}

QString TodayNoteCard::lastEditedText() const {
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
    // a parent is not on screen, and the text would then read as empty.
    return m_lastEdited->isHidden() ? QString() : m_lastEdited->text();
}

// Rebuilds the whole card from the providers and can run at any time. The card stays up while
// loading, with the prompt as its text, and goes away when daily notes are off, the load failed or
// there is no note.
void TodayNoteCard::refresh() {
    const bool enabled = m_container.read(dailyNoteEnabledProvider);
    const DailyNoteCardState state = dailyNoteCardStateOf(m_container.read(dailyNoteProvider));
    const bool shown = enabled && (state == DailyNoteCardState::loading || state == DailyNoteCardState::note);
    if (!shown) {
        // Dropping the note keeps openNote() from opening one that the card no longer stands for.
        m_note.reset();
        hide();
        notifySizeChanged();
        return;
    }
    // Cleared before reading, so that while loading no earlier note, text or edit time is left
    // over.
    m_note.reset();
    m_hasText = false;
    m_editedAt.reset();
    QString preview;
    if (state == DailyNoteCardState::note) {
        m_note = *m_container.read(dailyNoteProvider).value();
        m_hasText = noteHasText(*m_note);
        // The edit time is taken only for a note with text; an empty note shows the prompt and no
        // time.
        if (m_hasText) {
            preview = notePreviewText(*m_note);
            m_editedAt = m_note->updatedAt();
        }
    }
    if (m_editedAt) {
        m_lastEdited->setText(QStringLiteral("Last edited ") +
                              relativeEditedTime(m_container.read(taskClockProvider)->nowUtc(), *m_editedAt));
        m_lastEdited->show();
        // Starts the timer only if it is idle, so refreshes caused by the providers do not keep
        // pushing the next tick back.
        if (m_minuteTimer && !m_minuteTimer->isActive())
            m_minuteTimer->start(std::chrono::minutes(1));
    } else {
        m_lastEdited->hide();
        if (m_minuteTimer)
            m_minuteTimer->stop();
    }
    // A note may count as having text and still give an empty preview; the prompt then fills the
    // line.
    if (m_hasText && !preview.isEmpty())
        m_preview->setText(preview, false);
    else
        m_preview->setText(QStringLiteral("Tap to start writing…"), true);

    const bool collapsed = m_collapsible && m_container.read(dailyNoteCollapsedProvider);
    const bool changed = collapsed != m_collapsed;
    m_collapsed = collapsed;
    // Animates only a change made after the card was first shown. A card that starts out collapsed
    // appears folded at once.
    if (m_chevron)
        m_chevron->setCollapsed(collapsed, m_shownOnce && changed);
    if (changed && m_shownOnce)
        m_body->animateTo(collapsed ? 0.0 : 1.0);
    else
        m_body->setValue(collapsed ? 0.0 : 1.0);
    // Called directly as well as from the animation's signal, so the preview's height and
    // visibility fit the body value before the card is shown.
    applyReveal();
    setAccessibleDescription(m_hasText ? preview : QStringLiteral("Tap to start writing…"));

    if (isHidden())
        show();
    // The entrance plays once in the card's life; when it is hidden and shown again later, it
    // appears at full opacity.
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_entry->forward(0.0);
    }
    notifySizeChanged();
}

// Passes the eased body value on to the preview. At 0 the preview is hidden, which takes it out of
// the layout, so the folded card is as high as its header and margins.
void TodayNoteCard::applyReveal() {
    static const Curve curve = Curves::easeInOut();
    const double reveal = curve(m_body->value());
    m_preview->setReveal(reveal);
    m_preview->setVisible(reveal > 0);
    notifySizeChanged();
    placeContent();
}

// Changes only the stored flag. The card's own m_collapsed follows in refresh(), which compares
// the two to see that a fold has to be animated.
void TodayNoteCard::toggleCollapsed() {
    m_container.read(dailyNoteCollapsedProvider.notifier()).set(!m_container.read(dailyNoteCollapsedProvider));
}

void TodayNoteCard::openNote() {
    // Folded away, the card opens nothing (the chevron still works); before the note loaded, nothing either.
    if (m_collapsed || !m_note)
        return;
    selectionFeedback();
    if (m_navigator)
        m_navigator->push(QStringLiteral("/notes/") + m_note->id());
}

// A hidden card reports no height. Otherwise the content's layout decides, since the preview wraps
// differently at each width.
int TodayNoteCard::heightForWidth(int width) const {
    if (isHidden())
        return 0;
    QLayout* layout = m_content->layout();
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(std::max(0, width))
                                       : layout->totalSizeHint().height();
}

QRectF TodayNoteCard::pressArea() const {
    return QRectF(rect());
}

// The event is posted, not sent, so the row measures after the current changes are complete. Qt
// deletes a posted event itself, which is why it is made with `new`.
void TodayNoteCard::notifySizeChanged() {
    updateGeometry();
    // The list row around the card re-measures on the card's own layout request.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

QSize TodayNoteCard::sizeHint() const {
    return {360, heightForWidth(width() > 0 ? width() : 360)};
}

// Slides the content up into place during the entrance, from 5 % of the height: on a 100 px card
// it starts 5 px low and ends at 0. The content keeps its full size, and the box behind it does
// not move.
void TodayNoteCard::placeContent() {
    static const Curve curve = Curves::easeOut();
    const int h = height();
    const int offset = int(std::round(h * 0.05 * (1.0 - curve(m_entry->value()))));
    m_content->setGeometry(0, offset, width(), h);
}

void TodayNoteCard::resizeEvent(QResizeEvent*) {
    placeContent();
}

void TodayNoteCard::paintEvent(QPaintEvent*) {
    static const Curve curve = Curves::easeOut();
    const AppColors& colors = AppColors::of(this);
    QPainter p(this);
    // The opacity effect does not reach what the card paints itself, so the box follows the same
    // entry curve here.
    p.setOpacity(curve(m_entry->value()));
    paintDailyNoteCardBox(p, this, todayNoteHoverBackground(colors, curve(m_hover->value())));
    if (hasFocus()) {
        p.setPen(QPen(accentColor, 2));
        p.setBrush(Qt::NoBrush);
        // Half of the 2 px pen is 1 px, so this inset lets the ring's outer edge meet the card's
        // edge.
        p.drawRoundedRect(pressArea().adjusted(1, 1, -1, -1), kTodayNoteCardRadius, kTodayNoteCardRadius);
    }
}

void TodayNoteCard::enterEvent(QEnterEvent* event) {
    PressableControl::enterEvent(event);
    m_hover->animateTo(1.0);
}

void TodayNoteCard::leaveEvent(QEvent* event) {
    PressableControl::leaveEvent(event);
    m_hover->animateTo(0.0);
}

// ---- DailyNoteCard

DailyNoteCard::DailyNoteCard(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : PressableControl([this] { openNote(); }, parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_day(new NoteThemedLabel(QString(), NoteThemedLabel::Tone::tertiary, this))
    , m_dot(new QWidget(this))
    , m_ring(new LoadingSpinner(16, 2, std::nullopt, this))
    , m_chevron(new IconView(kDailyNoteCardChevron, 20, this)) {
    setObjectName(QStringLiteral("dailyNoteCard"));
    setAccessibleName(QStringLiteral("Daily Note"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kTodayNoteCardPadding, 10, 10, 10);
    row->setSpacing(10);
    auto* mark = new IconView(kDailyNoteMarkGlyph, 20, this);
    mark->setColor(accentColor);
    row->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = new NoteThemedLabel(QStringLiteral("Daily Note"), NoteThemedLabel::Tone::primary, this);
    title->setObjectName(QStringLiteral("dailyNoteCardTitle"));
    title->setFont(TextStyle::make(14, 600, -0.1).font());
    texts->addWidget(title);
    m_day->setObjectName(QStringLiteral("dailyNoteCardDay"));
    m_day->setFont(TextStyle::make(12, 400).font());
    texts->addWidget(m_day);
    row->addLayout(texts);
    row->addStretch(1);
    m_dot->setObjectName(QStringLiteral("dailyNoteCardDot"));
    // Only holds a place of 8 by 8 px in the row and carries the accessible name. The circle is
    // painted by the card, at this widget's geometry.
    m_dot->setFixedSize(8, 8);
    m_dot->setAccessibleName(QStringLiteral("Has text"));
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    // The ring and the chevron take turns in the last place: refresh() shows the ring while
    // loading and the chevron in every other state.
    row->addWidget(m_ring, 0, Qt::AlignVCenter);
    m_chevron->setObjectName(QStringLiteral("dailyNoteCardChevron"));
    m_chevron->setMirroredInRightToLeft(true);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);

    m_enabledWatch = watch(container, dailyNoteEnabledProvider, this, [this](bool) { refresh(); });
    m_noteWatch =
        watch(container, dailyNoteProvider, this, [this](const AsyncValue<std::optional<Note>>&) { refresh(); });
}

DailyNoteCard::~DailyNoteCard() = default;

QString DailyNoteCard::dayLabel() const {
    return m_day->text();
}

bool DailyNoteCard::showsRing() const {
    return !m_ring->isHidden();
}

// Unlike the larger card, this one stays up after an error or without a note and hides only when
// daily notes are off.
void DailyNoteCard::refresh() {
    if (!m_container.read(dailyNoteEnabledProvider)) {
        hide();
        updateGeometry();
        return;
    }
    const auto& value = m_container.read(dailyNoteProvider);
    const DailyNoteCardState state = dailyNoteCardStateOf(value);
    // Replaced only when a value is held, so a state without one keeps the earlier note for
    // openNote(). A held value with no note clears it.
    if (const auto* held = value.valuePtr())
        m_lastNote = *held;
    // The state test has to come first: only the note state ensures that the pointer is set and
    // the optional filled, and both are dereferenced here.
    m_hasText = state == DailyNoteCardState::note && noteHasText(**value.valuePtr());
    m_ring->setVisible(state == DailyNoteCardState::loading);
    m_chevron->setVisible(state != DailyNoteCardState::loading);
    m_dot->setVisible(m_hasText);
    const DayLabelContext context{m_container.read(taskClockProvider), m_container.read(timezoneServiceProvider)};
    m_day->setText(relativeDayLabel(context.clock->nowUtc(), context));
    setAccessibleDescription(m_day->text());
    show();
    updateGeometry();
}

void DailyNoteCard::openNote() {
    selectionFeedback();
    // While it loads again or after a failed load, the note it held last.
    if (m_lastNote && m_navigator)
        m_navigator->push(QStringLiteral("/notes/") + m_lastNote->id());
}

// A hidden card asks for no space; a shown one has a fixed hint, as its single row does not wrap.
QSize DailyNoteCard::sizeHint() const {
    if (isHidden())
        return {0, 0};
    return {320, 60};
}

void DailyNoteCard::paintEvent(QPaintEvent*) {
    const AppColors& colors = AppColors::of(this);
    QPainter p(this);
    // Hover switches straight between the two ends of the tint, with no animation in between.
    paintDailyNoteCardBox(p, this, todayNoteHoverBackground(colors, hovered() ? 1.0 : 0.0));
    // The dot is a direct child of the card, so its geometry is already in the coordinates this
    // painter uses.
    if (m_dot->isVisible()) {
        p.setPen(Qt::NoPen);
        p.setBrush(kDailyNoteDotColor);
        p.drawEllipse(QRectF(m_dot->geometry()));
    }
    if (hasFocus()) {
        p.setPen(QPen(accentColor, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kTodayNoteCardRadius, kTodayNoteCardRadius);
    }
}

} // namespace korvella

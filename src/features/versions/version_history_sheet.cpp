/*
 * Draws a record's version history as a column: a fixed title line and divider above a body that
 * is replaced on each change of the watched provider. The sheet subscribes in its constructor, and
 * each notification leads back to the same function, which reads the state afresh and builds a
 * spinner, a message or a scrolling list of rows. A row receives its time text ready-made and
 * paints itself by hand, so its height calculation and its painting have to use the same measures.
 * A tap on a row goes out through the callback given to the sheet, with that row's version.
 */
#include "features/versions/version_history_sheet.h"

#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "core/time/device_timezone.h"
#include "features/versions/version_providers.h"
#include "features/versions/version_sheets.h"
#include "features/versions/version_time.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/hairline_divider.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/rows/staggered_entrance.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/text_painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kVersionHistoryGlyph = 0xF102;
constexpr char32_t kHistoryFailedGlyph = 0xF4CB;
constexpr char32_t kChevronGlyph = 0xE15F;
const QColor kOlive{0x7A, 0x85, 0x60};

// Shared by titleWidth, paintEvent and the sheet's header: changing one moves the drawing and the
// wrapping width together.
constexpr int kSidePadding = 16;
constexpr int kGutter = 20;
constexpr int kHistoryRowGap = 12;
constexpr int kChevron = 16;
constexpr int kMinRowHeight = 64;

TextStyle rowTitleStyle() {
    return TextStyle::make(14, 400, 0.25, 1.43);
}
TextStyle rowTimeStyle() {
    return TextStyle::make(12, 400, 0, 1.33);
}
TextStyle versionBadgeStyle() {
    return TextStyle::make(11, 600, 0, 1.45);
}

QString titleOrUntitled(const QString& title) {
    return title.isEmpty() ? QStringLiteral("Untitled") : title;
}

} // namespace

// The comparison is exact and case-sensitive, so "AI" or an empty source falls through to
// "System". The theme is looked up through `context` for that last case alone.
ChangeSourceBadge changeSourceBadge(const QString& changeSource, const QWidget* context) {
    if (changeSource == QLatin1String("ai"))
        return {QStringLiteral("AI"), accentColor};
    if (changeSource == QLatin1String("user"))
        return {QStringLiteral("User"), kOlive};
    return {QStringLiteral("System"), AppColors::of(context).textTertiary};
}

VersionHistoryRow::VersionHistoryRow(EntityVersion version, bool isFirst, bool isLast, QString timeText,
                                     std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_version(std::move(version))
    , m_isFirst(isFirst)
    , m_isLast(isLast)
    , m_timeText(std::move(timeText)) {
    setObjectName(QStringLiteral("versionHistoryRow"));
    setAccessibleRole(this, QAccessible::Button);
    // Built from the members, because the parameters were already moved from in the initialiser
    // list.
    setAccessibleName(accessibleLabelFor(m_version, m_timeText));
    setCursor(Qt::PointingHandCursor);
    // The height is fixed to what heightForWidth answers for the width given, so a layout neither
    // stretches nor squeezes the row.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The source is read out as stored, not as its badge text. The four values go into one `arg` call,
// which replaces in a single pass: a title containing "%3" stays as typed instead of taking the
// time text.
QString VersionHistoryRow::accessibleLabelFor(const EntityVersion& version, const QString& timeText) {
    return QStringLiteral("Version %1: %2, %3, edited by %4. Tap to preview.")
        .arg(QString::number(version.version()), titleOrUntitled(version.title()), timeText, version.changeSource());
}

// What is left for the title between the timeline gutter and the chevron: at 360 wide, 360 - 32 -
// 20 - 12 - 12 - 16 = 268. Never below 1, so a very narrow row still gives a positive width to
// measure with.
double VersionHistoryRow::titleWidth(int width) const {
    return std::max(1, width - 2 * kSidePadding - kGutter - kHistoryRowGap - kHistoryRowGap - kChevron);
}

int VersionHistoryRow::heightForWidth(int width) const {
    const TextBlock title{rowTitleStyle(), titleOrUntitled(m_version.title()), Qt::AlignLeft, 2};
    // Padding, title, gap, time line, padding, in the order paintEvent stacks them. A title
    // measuring 20 gives 12 + 20 + 4 + 15.96 + 12 = 63.96, rounded up to 64, the minimum; one
    // measuring 40 gives 84.
    const double content = 12 + title.measure(titleWidth(width)).height() + 4 + 12 * 1.33 + 12;
    return std::max(kMinRowHeight, int(std::ceil(content)));
}

QSize VersionHistoryRow::sizeHint() const {
    return {360, heightForWidth(360)};
}

void VersionHistoryRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (hovered() || pressed() || keyboardFocus()) {
        QColor wash = colors.textPrimary;
        wash.setAlphaF(pressed() ? 0.08 : 0.04);
        p.fillRect(rect(), wash);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Positions are worked out left to right and flipped here for right-to-left: in a row 360 wide
    // the dot at 21 to 31 lands at 329 to 339.
    auto mirrored = [&](QRectF r) { return rtl ? QRectF(width() - r.right(), r.top(), r.width(), r.height()) : r; };

    // Timeline: a line above (not for the newest), the dot, a line below (not for the oldest); the lines run the
    // row's whole height so neighbouring rows join.
    const double gutterX = kSidePadding;
    const double centreY = height() / 2.0;
    const QRectF dot = mirrored(QRectF(gutterX + (kGutter - 10) / 2.0, centreY - 5, 10, 10));
    QPen line(colors.border, 1.5);
    p.setPen(line);
    // Taken from the dot after mirroring, so the lines follow it to either side.
    const double lineX = dot.center().x();
    if (!m_isFirst)
        p.drawLine(QPointF(lineX, 0), QPointF(lineX, dot.top()));
    if (!m_isLast)
        p.drawLine(QPointF(lineX, dot.bottom()), QPointF(lineX, height()));
    p.setPen(Qt::NoPen);
    p.setBrush(m_isFirst ? accentColor : colors.textTertiary);
    p.drawEllipse(dot);

    const double contentLeft = gutterX + kGutter + kHistoryRowGap;
    const double contentWidth = titleWidth(width());
    const TextBlock title{rowTitleStyle(), titleOrUntitled(m_version.title()), Qt::AlignLeft, 2};
    const double titleHeight = title.measure(contentWidth).height();
    const double timeHeight = 12 * 1.33;
    const double blockHeight = titleHeight + 4 + timeHeight;
    // Centres the two text lines when the row is taller than they need, but keeps at least the 12
    // px padding that heightForWidth counted.
    const double top = std::max(12.0, (height() - blockHeight) / 2);
    title.paint(p, mirrored(QRectF(contentLeft, top, contentWidth, titleHeight + 1)), colors.textPrimary);

    const double timeTop = top + titleHeight + 4;
    const TextBlock time{rowTimeStyle(), m_timeText};
    // The measured width, not the whole column, so the badge can sit 8 px after the end of the
    // time; a long time is held to the column.
    const double timeWidth = std::min(contentWidth, time.measure(contentWidth).width() + 1);
    time.paint(p, mirrored(QRectF(contentLeft, timeTop, timeWidth, timeHeight)), colors.textTertiary);

    const ChangeSourceBadge badge = changeSourceBadge(m_version.changeSource(), this);
    const TextBlock badgeText{versionBadgeStyle(), badge.text};
    const QSizeF badgeSize = badgeText.measure(200);
    // The text plus 6 px at each side and 1 px above and below, centred on the time line. The box
    // is already mirrored, so the text is painted from it without a second flip.
    const QRectF badgeBox =
        mirrored(QRectF(contentLeft + timeWidth + 8, timeTop + (timeHeight - badgeSize.height() - 2) / 2,
                        badgeSize.width() + 12, badgeSize.height() + 2));
    QColor fill = badge.color;
    fill.setAlphaF(0.15);
    p.setBrush(fill);
    p.drawRoundedRect(badgeBox, 4, 4);
    badgeText.paint(p, badgeBox.adjusted(6, 1, -6, -1), badge.color);

    const QRectF chevron =
        mirrored(QRectF(width() - kSidePadding - kChevron, centreY - kChevron / 2.0, kChevron, kChevron));
    IconPainter::paint(p, chevron, kChevronGlyph, kChevron, colors.textTertiary, rtl);
}

namespace {

// The title line of the sheet: the history icon and "Version history".
class VersionHistoryHeader : public QWidget {
public:
    explicit VersionHistoryHeader(QWidget* parent = nullptr)
        : QWidget(parent) {
        setFixedHeight(8 + 20 + 8);
        setAccessibleName(QStringLiteral("Version history"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const AppColors& colors = AppColors::of(this);
        IconPainter::paint(p, QRectF(kSidePadding, 8, 20, 20), kVersionHistoryGlyph, 20, colors.textSecondary);
        paintOneLine(p, QRectF(kSidePadding + 28, 8, width() - kSidePadding * 2 - 28, 20), TextStyle::make(14, 700),
                     QStringLiteral("Version history"), colors.textPrimary);
    }
};

} // namespace

VersionHistorySheet::VersionHistorySheet(ProviderContainer& container, VersionEntityType entityType, QString entityId,
                                         std::function<void(const EntityVersion&)> onOpenVersion, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_entityType(entityType)
    , m_entityId(std::move(entityId))
    , m_onOpenVersion(std::move(onOpenVersion))
    , m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("versionHistorySheet"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(new VersionHistoryHeader);
    m_column->addWidget(new HairlineDivider);
    const VersionHistoryKey key{m_entityType, m_entityId};
    // The callback ignores the value it is given, as showState reads the provider itself. It
    // captures `this`; m_watches is the last member declared and so the first destroyed, before
    // the fields showState uses.
    m_watches.push_back(m_container.listen(versionHistoryProvider(key), [this](const auto&) { showState(); }));
    showState();
}

VersionHistorySheet::~VersionHistorySheet() = default;

// The search is recursive because each row sits inside a StaggeredEntrance within the scrolled
// list. Looking under m_body alone leaves out a replaced body still waiting for deletion; a
// spinner or message body gives an empty list.
QList<VersionHistoryRow*> VersionHistorySheet::rows() const {
    return m_body ? m_body->findChildren<VersionHistoryRow*>() : QList<VersionHistoryRow*>();
}

void VersionHistorySheet::showState() {
    const VersionHistoryKey key{m_entityType, m_entityId};
    const AsyncValue<QList<EntityVersion>>& state = m_container.read(versionHistoryProvider(key));
    QWidget* body = nullptr;
    // A value wins over loading and error: while a reload runs or after it fails, a list already
    // fetched stays on show. The spinner and the failure message appear only when there is nothing
    // to show.
    if (state.isLoading() && !state.hasValue()) {
        body = centredLoadingSpinner();
    } else if (state.hasError() && !state.hasValue()) {
        // The key is built again inside the handler, since the local one is gone by the time of
        // the click. The handler changes nothing on screen itself; the new state arrives through
        // the subscription.
        auto* retry = new DialogTextButton(QStringLiteral("Try again"), accentColor, [this] {
            m_container.invalidate(versionHistoryProvider(VersionHistoryKey{m_entityType, m_entityId}));
        });
        body = new EmptyState(EmptyState::Content{.icon = kHistoryFailedGlyph,
                                                  .title = QStringLiteral("Failed to load version history"),
                                                  .subtitle = QStringLiteral("Check your connection and try again.")},
                              retry);
    } else if (state.value().isEmpty()) {
        body = new EmptyState(
            EmptyState::Content{.icon = kVersionHistoryGlyph,
                                .title = QStringLiteral("No previous versions"),
                                .subtitle = QStringLiteral("History is saved automatically when edits are made.")});
    } else {
        const QList<EntityVersion>& versions = state.value();
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 12, 0, 12);
        rows->setSpacing(0);
        // Read once, so every row's time is told against the same moment. The texts stay as they
        // are until the next showState.
        const DateTime now = m_container.read(versionClockProvider)->nowUtc();
        const TimezoneService& zone = *m_container.read(timezoneServiceProvider);
        for (qsizetype i = 0; i < versions.size(); ++i) {
            // A copy, captured by value in the tap handler, so the handler does not depend on the
            // provider's list staying alive.
            const EntityVersion version = versions[i];
            // With three versions the first row draws only the line below its dot and the third
            // only the one above; a single version is both first and last and draws neither.
            auto* row = new VersionHistoryRow(version, i == 0, i == versions.size() - 1,
                                              formatVersionTime(version.createdAt(), now, zone), [this, version] {
                                                  // Calling an empty std::function would throw, so
                                                  // without a callback a tap does nothing.
                                                  if (m_onOpenVersion)
                                                      m_onOpenVersion(version);
                                              });
            rows->addWidget(new StaggeredEntrance(row, int(i)));
        }
        // Takes the spare height when the list is shorter than the viewport, which
        // setWidgetResizable makes it fill, so the rows stay at the top.
        rows->addStretch();
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("versionHistoryList"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(list);
        body = scroll;
    }
    // The old body leaves the layout and is hidden at once, so it never shares the column with the
    // new one. Its deletion waits for the event loop, because this may be running inside a handler
    // of one of its own children, such as the retry button. On the first call there is no body
    // yet.
    if (m_body) {
        m_column->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    m_column->addWidget(body, 1);
}

} // namespace korvella

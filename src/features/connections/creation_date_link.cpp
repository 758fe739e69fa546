/*
 * Shows an item's creation day as a small icon-and-text link and opens that day's page when
 * activated. The timestamp becomes a local calendar day once, in the constructor or in
 * setCreatedAt, and the label, path, accessible name and painting all derive from that stored day.
 * sizeHint and paintEvent share the icon size, gap and text style, so their margins have to change
 * together.
 */
#include "features/connections/creation_date_link.h"

#include "core/time/timezone_service.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/date_labels.h"
#include "shared/utils/text_painting.h"

#include <QPainter>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kCreationDateGlyph = 0xE122; // calendar_today
constexpr double kCreationIconSize = 11;
constexpr double kCreationGap = 4;

TextStyle creationDateStyle() {
    return TextStyle::make(11, 500);
}

} // namespace

Date creationDateOf(const DateTime& createdAt, const TimezoneService& zone) {
    return zone.toLocal(createdAt).date();
}

// The formatter takes a date-time, so the day is passed as its own local midnight.
QString creationDateLabel(Date day) {
    return formatShortDate(DateTime::localMidnight(day));
}

QString creationDatePath(Date day) {
    const auto two = [](int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    return QStringLiteral("/dates/") + QString::number(day.year()) + QLatin1Char('-') + two(day.month()) +
           QLatin1Char('-') + two(day.day());
}

CreationDateLink::CreationDateLink(const DateTime& createdAt, const TimezoneService& zone, RouteNavigator* navigator,
                                   QWidget* parent)
    : PressableControl([this] { open(); }, parent)
    , m_day(creationDateOf(createdAt, zone))
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("creationDateLink"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label());
}

void CreationDateLink::setCreatedAt(const DateTime& createdAt, const TimezoneService& zone) {
    const Date day = creationDateOf(createdAt, zone);
    // Two timestamps within one local day give the same label and path, so there is nothing to
    // refresh.
    if (day == m_day)
        return;
    m_day = day;
    setAccessibleName(label());
    // The size policy is fixed, so a label of another width gets room only if the layout asks
    // sizeHint again.
    updateGeometry();
    update();
}

void CreationDateLink::open() {
    if (m_navigator)
        m_navigator->push(path());
}

QSize CreationDateLink::sizeHint() const {
    // A text 62.3 wide gives 11 + 4 + 62.3, rounded up to 78, plus 4 = 82. Painting starts the
    // text at 17, which leaves it 65.
    const QSizeF text = TextBlock{creationDateStyle(), label()}.measure(400);
    return {int(std::ceil(kCreationIconSize + kCreationGap + text.width())) + 4,
            int(std::ceil(std::max(text.height(), kCreationIconSize))) + 8};
}

void CreationDateLink::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (keyboardFocus()) {
        p.setPen(QPen(colors.borderStrong, 1));
        p.setBrush(Qt::NoBrush);
        // The half-unit inset keeps the whole one-unit stroke inside the widget; on the bare edge
        // its outer half would be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    const double mid = height() / 2.0;
    // Hovering takes the icon from 0.6 to 0.9 and the text from 0.7 to 1.0, so a larger lift would
    // push the text past full opacity.
    const double lift = hovered() ? 0.3 : 0; // a hovered link reads stronger
    IconPainter::paint(p, QRectF(2, mid - kCreationIconSize / 2, kCreationIconSize, kCreationIconSize),
                       kCreationDateGlyph, kCreationIconSize, withOpacity(colors.textSecondary, 0.6 + lift));
    const double x = 2 + kCreationIconSize + kCreationGap;
    paintOneLine(p, QRectF(x, 0, width() - x, height()), creationDateStyle(), label(),
                 withOpacity(colors.textSecondary, 0.7 + lift));
}

} // namespace korvella

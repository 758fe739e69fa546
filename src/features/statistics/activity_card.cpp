/*
 * Shows four all-time figures side by side under a painted title. The card creates one item per
 * figure with a placeholder, then watches two providers whose callbacks write new texts into the
 * items by index. An item that receives a different text updates its accessible name and repaints
 * itself. The card paints only the background and the title, in a strip that its layout margin
 * keeps free.
 */
#include "features/statistics/activity_card.h"

#include "core/state/watch.h"
#include "features/knowledge/knowledge_providers.h"
#include "features/statistics/analytics_providers.h"
#include "features/statistics/stats_number_forms.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {
namespace {

TextStyle activityValueStyle() {
    return TextStyle::make(22, 700);
}
TextStyle activityLabelStyle() {
    return TextStyle::make(11, 500);
}
// Used both for the layout's top margin and for painting the title, so a change of size moves the
// figures along with it.
TextStyle activityTitleStyle() {
    return TextStyle::make(16, 700);
}

constexpr char32_t kActivityCreatedGlyph = 0xE05B;   // add_task
constexpr char32_t kActivityCompletedGlyph = 0xE159; // check_circle
constexpr char32_t kActivityNotesGlyph = 0xE0F4;     // sticky_note_2
constexpr char32_t kActivityKnowledgeGlyph = 0xE4EF; // psychology
// Stands for "no figure", as distinct from a real count of zero. It is the starting text of each
// item and the one it returns to when its source fails.
const QString kActivityNoValue = QStringLiteral("--");

// The conversion to double is exact up to 2^53, far above any realistic count.
QString activityWhole(qint64 value) {
    return statsNumberText(double(value), StatsNumberForm::whole);
}

} // namespace

ActivityStatItem::ActivityStatItem(QString label, QString value, char32_t glyph, QColor textColor,
                                   QColor secondaryColor, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_value(std::move(value))
    , m_glyph(glyph)
    , m_text(std::move(textColor))
    , m_secondary(std::move(secondaryColor)) {
    setObjectName(QStringLiteral("activityStatItem"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Called in the constructor, sizeHint() resolves to this class's own version, so the height is
    // fixed at 84 while the width stretches with the row.
    setFixedHeight(sizeHint().height());
    setAccessibleName(m_label + QStringLiteral(": ") + m_value);
}

// An equal text returns early, so a provider that reports the same number again causes no repaint.
// Otherwise the accessible name is rebuilt too, as it contains the value.
void ActivityStatItem::setValue(const QString& value) {
    if (value == m_value)
        return;
    m_value = value;
    setAccessibleName(m_label + QStringLiteral(": ") + m_value);
    update();
}

void ActivityStatItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const AppColors& colors = AppColors::of(this);
    // The glyph fills a 22 square from y 4 to 26, centred by taking off half its width, and leaves
    // 4 before the value at 30.
    IconPainter::paint(p, QRectF(box.center().x() - 11, 4, 22, 22), m_glyph, 22, accentColor);
    const double valueTop = 30;
    p.setFont(activityValueStyle().font());
    // The palette is consulted on each paint instead of being stored, which lets an item without
    // its own colour pick up a new theme.
    p.setPen(m_text.isValid() ? m_text : colors.textPrimary);
    p.drawText(QRectF(0, valueTop, box.width(), activityValueStyle().lineHeight()), Qt::AlignCenter, m_value);
    p.setFont(activityLabelStyle().font());
    p.setPen(m_secondary.isValid() ? m_secondary : colors.textSecondary);
    // A label too long for a narrow column ends in an ellipsis, with 2 free on either side,
    // instead of being clipped.
    const QString label =
        QFontMetricsF(activityLabelStyle().font()).elidedText(m_label, Qt::ElideRight, box.width() - 4);
    p.drawText(
        QRectF(0, valueTop + activityValueStyle().lineHeight() + 2, box.width(), activityLabelStyle().lineHeight()),
        Qt::AlignCenter, label);
}

// ---- ActivityCard -----------------------------------------------------------------------------------------

ActivityCard::ActivityCard(ProviderContainer& container, ActivityCardColors colors, QWidget* parent)
    : QWidget(parent)
    , m_colors(std::move(colors)) {
    setObjectName(QStringLiteral("activityCard"));
    setAccessibleName(QStringLiteral("Your Activity"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    // Reserves the title strip: 16 above, the line height rounded up to a whole pixel, then 12
    // below. A line height of 22.4 would give 16 + 23 + 12 = 51. paintEvent draws the title at the
    // same 16 and 20 offsets.
    column->setContentsMargins(20, 16 + int(std::ceil(activityTitleStyle().lineHeight())) + 12, 20, 16);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The order is a contract with the callbacks below: 0 to 2 come from the statistics, 3 from
    // the knowledge entries. A new figure in between means renumbering them.
    const struct {
        const char* label;
        char32_t glyph;
    } figures[] = {{"Tasks Created", kActivityCreatedGlyph},
                   {"Completed", kActivityCompletedGlyph},
                   {"Notes", kActivityNotesGlyph},
                   {"Knowledge", kActivityKnowledgeGlyph}};
    for (const auto& f : figures) {
        auto* item = new ActivityStatItem(QString::fromLatin1(f.label), kActivityNoValue, f.glyph, m_colors.text,
                                          m_colors.secondary, this);
        m_items << item;
        // Equal stretch gives the four figures the same share of the row.
        row->addWidget(item, 1);
    }
    column->addLayout(row);

    // Started after the items exist, because the callback indexes m_items without a check. The
    // error test comes first, so a failed load shows the placeholder even if the state still
    // carries an earlier value.
    m_stats = watch(container, allTimeStatsProvider, this, [this](const AsyncValue<AnalyticsStats>& value) {
        const AnalyticsStats* stats = value.hasError() ? nullptr : value.valuePtr();
        m_items[0]->setValue(stats ? activityWhole(stats->tasks().created()) : kActivityNoValue);
        m_items[1]->setValue(stats ? activityWhole(stats->tasks().completed()) : kActivityNoValue);
        m_items[2]->setValue(stats ? activityWhole(stats->notes().created()) : kActivityNoValue);
    });
    // A separate subscription, so a failure here leaves the three other figures alone. An empty
    // list is a valid result and counts as zero, not as a missing value.
    m_knowledge =
        watch(container, knowledgeEntitiesProvider, this, [this](const AsyncValue<QList<KnowledgeEntity>>& value) {
            const QList<KnowledgeEntity>* entries = value.hasError() ? nullptr : value.valuePtr();
            m_items[3]->setValue(entries ? activityWhole(entries->size()) : kActivityNoValue);
        });
}

void ActivityCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    // Half a pixel in on each side, so the 1-wide border lies fully inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(m_colors.card.isValid() ? m_colors.card : colors.surface);
    p.drawRoundedRect(box, 14, 14);
    p.setFont(activityTitleStyle().font());
    p.setPen(m_colors.text.isValid() ? m_colors.text : colors.textPrimary);
    p.drawText(QRectF(20, 16, width() - 40, activityTitleStyle().lineHeight()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Your Activity"));
}

} // namespace korvella

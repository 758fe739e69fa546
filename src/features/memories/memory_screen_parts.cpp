/*
 * Lays out and paints the building blocks of a screen: a two-line heading, a bar with a back
 * button, a width-limited column and a section heading. The two headings draw their own text, so
 * each reports a size built from the same styles and offsets its paint code uses, and the two must
 * change together. The bar and the column paint nothing and leave placement to a horizontal box
 * layout.
 */
#include "features/memories/memory_screen_parts.h"

#include "shared/components/frames/detail_back_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/text_painting.h"

#include <QBoxLayout>
#include <QPainter>

#include <cmath>

namespace korvella {
namespace {

const TextStyle kMemorySectionStyle = TextStyle::make(11.5, 700, 0.9, 1.3);

const TextStyle kMemoryHeadingTitleStyle = TextStyle::make(28, 800, -0.5, 1.2);
const TextStyle kMemoryHeadingSubtitleStyle = TextStyle::make(14, 400, 0, 1.4);
// Added around the two measured texts: 8 + 4 + 16 = 28. Both heightForWidth and paintEvent use the
// top and gap values.
constexpr int kMemoryHeadingTop = 8;
constexpr int kMemoryHeadingGap = 4;
constexpr int kMemoryHeadingBottom = 16;

} // namespace

MemoryScreenHeading::MemoryScreenHeading(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_subtitle(subtitle) {
    setObjectName(QStringLiteral("memoryScreenHeading"));
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    // Fixed vertically, so spare height in a layout goes elsewhere and the heading keeps the
    // height its wrapped text needs.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int MemoryScreenHeading::heightForWidth(int width) const {
    // Keeps the measuring width at 1 or more, even for a zero or negative width.
    const double w = std::max(1, width);
    const TextBlock title{kMemoryHeadingTitleStyle, m_title};
    const TextBlock subtitle{kMemoryHeadingSubtitleStyle, m_subtitle};
    // Rounded up so a fractional text height doesn't lose its last pixel row. Texts measuring 34
    // and 20 give 8 + 34 + 4 + 20 + 16 = 82.
    return int(std::ceil(kMemoryHeadingTop + title.measure(w).height() + kMemoryHeadingGap +
                         subtitle.measure(w).height() + kMemoryHeadingBottom));
}

QSize MemoryScreenHeading::sizeHint() const {
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

QSize MemoryScreenHeading::minimumSizeHint() const {
    return {100, heightForWidth(std::max(100, width()))};
}

void MemoryScreenHeading::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    const TextBlock title{kMemoryHeadingTitleStyle, m_title};
    const TextBlock subtitle{kMemoryHeadingSubtitleStyle, m_subtitle};
    // The height the title took, wrapped lines included, decides where the subtitle starts.
    const double used = title.paint(p, QRectF(0, kMemoryHeadingTop, width(), height()), colors.textPrimary);
    subtitle.paint(p, QRectF(0, kMemoryHeadingTop + used + kMemoryHeadingGap, width(), height()), colors.textSecondary);
}

MemoryScreenBar::MemoryScreenBar(RouteNavigator* navigator, const QString& fallback, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    row->addWidget(new DetailBackButton({}, navigator, fallback));
    row->addStretch(1);
}

void MemoryScreenBar::setAction(QWidget* action) {
    // Passing the present action again must stop here, or it would be deleted and then added back.
    if (m_action == action)
        return;
    if (m_action) {
        // Deletion waits for the event loop, so the old action is hidden now to keep it from
        // showing beside the new one.
        m_action->hide();
        m_action->deleteLater();
    }
    m_action = action;
    if (m_action)
        static_cast<QHBoxLayout*>(layout())->addWidget(m_action);
}

MemoryCentredColumn::MemoryCentredColumn(QWidget* content, int maxWidth, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    content->setMaximumWidth(maxWidth);
    // The content holds the only stretch factor, so it grows first; past its maximum the two
    // spacers share the rest. With a maximum of 600 in a width of 1000, each side gets 200.
    row->addStretch(0);
    row->addWidget(content, 1);
    row->addStretch(0);
}

MemorySectionHeading::MemorySectionHeading(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text.toUpper()) {
    // Assistive tools get the text in its original case, not the painted capitals.
    setAccessibleName(text);
}

QSize MemorySectionHeading::sizeHint() const {
    // The 18 is the 12 above and 6 below the line that paintEvent leaves free.
    return {200, int(std::ceil(kMemorySectionStyle.lineHeight())) + 18};
}

void MemorySectionHeading::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(4, 12, width() - 8, height() - 18);
    paintOneLine(p, box, kMemorySectionStyle, m_text, AppColors::of(this).textSecondary);
}

} // namespace korvella

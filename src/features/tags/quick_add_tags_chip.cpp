#include "features/tags/quick_add_tags_chip.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/tags/tag_picker_state.h"
#include "features/tags/tag_providers.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QPainter>

namespace korvella {

namespace {

constexpr char32_t kLabelGlyph = 0xE364;
constexpr int kNameWidth = 80;
constexpr int kPad = 6;
constexpr int kIcon = 16;
constexpr int kQuickAddTagsChipGap = 4;

TextStyle chipText() {
    return TextStyle::make(12.5, 500);
}

} // namespace

QuickAddTagsChip::QuickAddTagsChip(ProviderContainer& container, QStringList tagIds, std::function<void()> onTap,
                                   QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_container(container)
    , m_ids(std::move(tagIds)) {
    setObjectName(QStringLiteral("quickAddTagsChip"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_tags = watch(m_container, tagsProvider, this, [this](const AsyncValue<QList<Tag>>&) { refresh(); });
}

void QuickAddTagsChip::setTagIds(QStringList tagIds) {
    if (tagIds == m_ids)
        return;
    m_ids = std::move(tagIds);
    refresh();
}

void QuickAddTagsChip::refresh() {
    const QList<Tag>* tags = m_container.read(tagsProvider).valuePtr();
    m_shown = tags ? tagsOfIds(*tags, m_ids) : QList<Tag>{};
    QString label = QStringLiteral("Tags");
    if (!m_shown.isEmpty()) {
        label += QStringLiteral(": ") + nameText();
        if (!countText().isEmpty())
            label += QLatin1Char(' ') + countText();
    }
    setAccessibleName(label);
    updateGeometry();
    update();
}

QString QuickAddTagsChip::nameText() const {
    return m_shown.isEmpty() ? QString() : m_shown.first().name();
}

QString QuickAddTagsChip::countText() const {
    return m_shown.size() >= 2 ? QStringLiteral("+%1").arg(m_shown.size() - 1) : QString();
}

QSize QuickAddTagsChip::sizeHint() const {
    int width = kPad + kIcon + kPad;
    if (!m_shown.isEmpty()) {
        const QFontMetrics metrics(chipText().font());
        width += kQuickAddTagsChipGap + std::min(kNameWidth, metrics.horizontalAdvance(nameText()) + 1);
        if (!countText().isEmpty())
            width += kQuickAddTagsChipGap + metrics.horizontalAdvance(countText()) + 1;
    }
    return {width, 28};
}

void QuickAddTagsChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (hovered()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, 0.05));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    const std::optional<QColor> own = m_shown.isEmpty() ? std::nullopt : tagSwatchColor(m_shown.first());
    const QColor color = own.value_or(colors.textSecondary);
    double x = kPad;
    IconPainter::paint(p, QRectF(x, 0, kIcon, height()), kLabelGlyph, kIcon, color);
    x += kIcon;
    if (m_shown.isEmpty())
        return;
    const QFont font = chipText().font();
    const QFontMetrics metrics(font);
    p.setFont(font);
    x += kQuickAddTagsChipGap;
    const int nameWidth = std::min(kNameWidth, metrics.horizontalAdvance(nameText()) + 1);
    p.setPen(color);
    p.drawText(QRectF(x, 0, nameWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
               metrics.elidedText(nameText(), Qt::ElideRight, nameWidth));
    x += nameWidth;
    if (countText().isEmpty())
        return;
    x += kQuickAddTagsChipGap;
    p.setPen(colors.textSecondary);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, countText());
}

} // namespace korvella

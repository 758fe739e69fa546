/*
 * Builds one child chip per shown tag and positions the chips by hand, with no QLayout. A changed
 * tag list or text width goes through rebuild(), which replaces the chips and ends in place().
 * That one wrapping routine both measures for heightForWidth() and moves the chips after a rebuild
 * or resize, so the measured height and the drawn lines agree.
 */
#include "features/tags/tag_chip_list.h"

#include "shared/components/chips/inline_chip.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <algorithm>

namespace korvella {

namespace {
constexpr int kSpacing = 4;
} // namespace

TagChipList::TagChipList(QList<Tag> tags, QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setTags(std::move(tags));
}

void TagChipList::setMaxTextWidth(double width) {
    if (width == m_maxTextWidth)
        return;
    m_maxTextWidth = width;
    rebuild();
}

void TagChipList::setTags(QList<Tag> tags) {
    // The second test compares "has chips" with "has tags", so equal lists return early only when
    // the chips match them too.
    if (tags == m_tags && !m_chips.isEmpty() == !tags.isEmpty())
        return;
    m_tags = std::move(tags);
    rebuild();
}

QStringList TagChipList::chipTexts() const {
    QStringList out;
    for (const InlineChip* chip : m_chips)
        out << chip->text();
    return out;
}

void TagChipList::rebuild() {
    qDeleteAll(m_chips);
    m_chips.clear();
    const auto chipLook = [this](const QString& text, const std::optional<QColor>& color) {
        InlineChip::Look look;
        look.text = text;
        look.style = TextStyle::make(10.5, 500);
        look.textColor = color ? ChipColor(*color) : ChipColor::palette(&AppColors::textSecondary);
        look.fill = color ? ChipColor(*color, 0.12) : ChipColor::palette(&AppColors::textSecondary, 0.12);
        look.radius = 4;
        look.padding = QMarginsF(6, 1, 6, 1);
        look.maxTextWidth = m_maxTextWidth;
        return look;
    };
    const int shown = std::min<int>(shownTags, int(m_tags.size()));
    for (int i = 0; i < shown; ++i) {
        auto* chip = new InlineChip(chipLook(m_tags[i].name(), parseHexColor(m_tags[i].color())), this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        chip->show();
        m_chips << chip;
    }
    // Five tags give three named chips and "+2"; three tags give no counter.
    if (m_tags.size() > shownTags) {
        auto* more = new InlineChip(chipLook(QStringLiteral("+%1").arg(m_tags.size() - shownTags), std::nullopt), this);
        more->show();
        m_chips << more;
    }
    updateGeometry();
    // Placed here as well, since a rebuild that leaves the size unchanged brings no resizeEvent.
    place(width(), true);
}

int TagChipList::place(int width, bool apply) const {
    if (m_chips.isEmpty())
        return 0;
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (InlineChip* chip : m_chips) {
        const QSize hint = chip->sizeHint();
        const int w = std::min(hint.width(), std::max(width, 1));
        // At width 100, chips of 60 and 50 wrap: x is 64 after the first, and 64 + 50 exceeds 100.
        // The x > 0 test keeps an over-wide chip, already clamped to the width, from leaving an
        // empty line above it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += lineHeight + kSpacing;
            lineHeight = 0;
        }
        if (apply)
            chip->setGeometry(x, y, w, hint.height());
        x += w + kSpacing;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight;
}

int TagChipList::heightForWidth(int width) const {
    return place(width, false);
}

QSize TagChipList::sizeHint() const {
    int w = 0;
    int h = 0;
    for (const InlineChip* chip : m_chips) {
        w += chip->sizeHint().width() + (w > 0 ? kSpacing : 0);
        h = std::max(h, chip->sizeHint().height());
    }
    return {w, h};
}

QSize TagChipList::minimumSizeHint() const {
    // Zero width lets a layout squeeze the list so that it wraps.
    return {0, m_chips.isEmpty() ? 0 : sizeHint().height()};
}

void TagChipList::resizeEvent(QResizeEvent*) {
    place(width(), true);
}

} // namespace korvella

#include "shared/components/text/wrapped_label.h"

#include <QFontMetrics>

#include <algorithm>
#include <climits>

namespace korvella {

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappedLabel::naturalWidth() const {
    // The widest line unwrapped, with what QLabel adds around its text.
    const QRect lines =
        fontMetrics().boundingRect(QRect(0, 0, INT_MAX / 2, INT_MAX / 2), Qt::AlignLeft | Qt::TextExpandTabs, text());
    const QMargins m = contentsMargins();
    return lines.width() + 2 * margin() + m.left() + m.right() + 1;
}

int WrappedLabel::heightForWidth(int width) const {
    return QLabel::heightForWidth(std::min(width, maximumWidth()));
}

QSize WrappedLabel::sizeHint() const {
    const int width = std::min(naturalWidth(), maximumWidth());
    return {width, heightForWidth(width)};
}

QSize WrappedLabel::minimumSizeHint() const {
    // Any width down to a few characters; the least height is that of the unwrapped lines, as a layout asks
    // the height for its real width.
    const QSize hint = sizeHint();
    return {std::min(fontMetrics().averageCharWidth() * 8, hint.width()), hint.height()};
}

} // namespace korvella

#include "features/memories/memory_screen_parts.h"

#include "shared/components/frames/detail_back_button.h"
#include "shared/components/text/wrapped_label.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/text_painting.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>

namespace korvella {
namespace {

const TextStyle kMemorySectionStyle = TextStyle::make(11.5, 700, 0.9, 1.3);

// A wrapping label in one type style and one palette colour, repainted when the theme changes.
class MemoryToneLabel final : public WrappedLabel {
public:
    MemoryToneLabel(const QString& text, const TextStyle& style, QColor AppColors::*tone, QWidget* parent)
        : WrappedLabel(text, parent)
        , m_tone(tone) {
        setFont(style.font());
        setWordWrap(true);
        applyTone();
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
            event->type() == QEvent::Polish)
            applyTone();
        return WrappedLabel::event(event);
    }

private:
    void applyTone() {
        QPalette palette = this->palette();
        const QColor color = AppColors::of(this).*m_tone;
        if (palette.color(QPalette::WindowText) == color)
            return;
        palette.setColor(QPalette::WindowText, color);
        setPalette(palette);
    }
    QColor AppColors::*m_tone;
};

} // namespace

MemoryScreenHeading::MemoryScreenHeading(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 16);
    column->setSpacing(4);
    auto* titleLabel = new MemoryToneLabel(title, TextStyle::make(28, 800, -0.5, 1.2), &AppColors::textPrimary, this);
    titleLabel->setObjectName(QStringLiteral("memoryScreenTitle"));
    auto* subtitleLabel =
        new MemoryToneLabel(subtitle, TextStyle::make(14, 400, 0, 1.4), &AppColors::textSecondary, this);
    subtitleLabel->setObjectName(QStringLiteral("memoryScreenSubtitle"));
    column->addWidget(titleLabel);
    column->addWidget(subtitleLabel);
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
    if (m_action == action)
        return;
    if (m_action) {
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
    row->addStretch(0);
    row->addWidget(content, 1);
    row->addStretch(0);
}

MemorySectionHeading::MemorySectionHeading(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text.toUpper()) {
    setAccessibleName(text);
}

QSize MemorySectionHeading::sizeHint() const {
    return {200, int(std::ceil(kMemorySectionStyle.lineHeight())) + 18};
}

void MemorySectionHeading::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(4, 12, width() - 8, height() - 18);
    paintOneLine(p, box, kMemorySectionStyle, m_text, AppColors::of(this).textSecondary);
}

} // namespace korvella

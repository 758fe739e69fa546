#include "features/scheduling/jump_to_day.h"

#include "features/quick_add/quick_add_modal.h"
#include "features/scheduling/schedule_controls.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/pickers/month_date_picker.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

namespace korvella {

namespace {

constexpr char32_t kJumpToDayCalendarGlyph = 0xEF11;
constexpr char32_t kJumpToDayCloseGlyph = 0xE16A;
constexpr int jumpToDayCardWidth = 300;

// The calendar glyph in the accent and "Jump to day".
class JumpTitle : public QWidget {
public:
    explicit JumpTitle(QWidget* parent)
        : QWidget(parent) {
        setAccessibleName(QStringLiteral("Jump to day"));
        setFixedHeight(24);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {130, 24}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        IconPainter::paint(p, QRectF(0, 0, 18, height()), kJumpToDayCalendarGlyph, 18, accentColor);
        p.setFont(TextStyle::make(16, 600, 0.15).font());
        p.setPen(AppColors::of(this).textPrimary);
        p.drawText(QRectF(26, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Jump to day"));
    }
};

} // namespace

JumpToDayDialog::JumpToDayDialog(std::optional<Date> date, std::function<void(Date)> onDateSelected,
                                 std::function<void()> onClose, const Clock& clock, QWidget* parent)
    : PopoverFrame(parent) {
    setObjectName(QStringLiteral("jumpToDayDialog"));
    setAccessibleName(QStringLiteral("Jump to day"));
    // The header stays put; the month scrolls in a window too low for the whole card.
    auto* top = new QWidget(this);
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 8, 8);
    header->setSpacing(8);
    header->addWidget(new JumpTitle(this));
    header->addStretch(1);
    m_close = new ScheduleGlyphButton(kJumpToDayCloseGlyph, 20, QSize(32, 32), QStringLiteral("Close"), onClose, this);
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(new ScheduleDivider(this, 0.5));
    m_calendar = new MonthDatePicker(
        date,
        [onDateSelected = std::move(onDateSelected), onClose](Date day) {
            if (onDateSelected)
                onDateSelected(day);
            if (onClose)
                onClose();
        },
        clock, this);
    auto* body = new QWidget(this);
    auto* month = new QVBoxLayout(body);
    month->setContentsMargins(12, 10, 12, 12);
    month->addWidget(m_calendar);
    setHeader(top);
    setBody(body);
    setFixedWidth(jumpToDayCardWidth);
}

JumpToDayButton::JumpToDayButton(std::optional<Date> date, std::function<void(Date)> onDateSelected, const Clock& clock,
                                 QWidget* parent)
    : PressableControl({}, parent)
    , m_date(date)
    , m_onDateSelected(std::move(onDateSelected))
    , m_clock(clock) {
    setObjectName(QStringLiteral("jumpToDayButton"));
    setAccessibleName(QStringLiteral("Jump to a day"));
    setToolTip(QStringLiteral("Jump to a day"));
    setFixedSize(sizeHint());
    setOnPressed([this] { open(); });
}

QPoint JumpToDayButton::popupPosition(QRect button, int overlayWidth) {
    // The menu rule of the quick-add chips, so every anchored menu drops the same way.
    const QMargins anchor = anchorMenuBelow(button, overlayWidth);
    return {anchor.left(), anchor.top()};
}

Overlay* JumpToDayButton::open() {
    // A finished card may linger until its deferred deletion: it is not the open one.
    if (m_popup && m_popup->isOpen())
        return m_popup;
    selectionFeedback();
    OverlayHost* host = OverlayHost::of(this);
    auto overlay = std::make_shared<QPointer<Overlay>>();
    QPointer<JumpToDayButton> self(this);
    auto* card = new JumpToDayDialog(
        m_date,
        [self](Date day) {
            if (!self)
                return;
            selectionFeedback();
            // A copy: the owner may replace this button while it hears the day.
            auto chosen = self->m_onDateSelected;
            if (chosen)
                chosen(day);
        },
        [overlay] {
            if (*overlay && (*overlay)->isOpen())
                (*overlay)->dismiss();
        },
        m_clock);
    const QRect box(mapTo(host->window(), QPoint(0, 0)), size());
    *overlay = host->showPopup(card, popupPosition(box, host->window()->width()));
    m_popup = *overlay;
    return m_popup;
}

void JumpToDayButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = AppColors::of(this).textSecondary;
    if (pressed())
        color = withOpacity(color, 0.7);
    IconPainter::paint(p, QRectF(rect()), kJumpToDayCalendarGlyph, 18, color);
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()), 4);
}

} // namespace korvella

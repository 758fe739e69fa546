#include "features/scheduling/deadline_picker.h"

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
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace korvella {

namespace {

constexpr char32_t kDeadlineGlyph = 0xE28E;
constexpr char32_t kDeadlinePickerCloseGlyph = 0xE16A;
constexpr int cardWidth = 300;

// "Deadline" with its flag in the accent.
class DeadlineTitle : public QWidget {
public:
    explicit DeadlineTitle(QWidget* parent)
        : QWidget(parent) {
        setAccessibleName(QStringLiteral("Deadline"));
        setFixedHeight(24);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {110, 24}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        IconPainter::paint(p, QRectF(0, 0, 18, height()), kDeadlineGlyph, 18, accentColor);
        p.setFont(TextStyle::make(16, 600).font());
        p.setPen(AppColors::of(this).textPrimary);
        p.drawText(QRectF(26, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Deadline"));
    }
};

} // namespace

DeadlinePicker::DeadlinePicker(std::optional<Date> current, std::function<void(DeadlineChoice)> onChosen,
                               std::function<void()> onClose, const Clock& clock, QWidget* parent)
    : PopoverFrame(parent)
    , m_onChosen(std::move(onChosen))
    , m_onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("deadlinePicker"));
    setAccessibleName(QStringLiteral("Deadline"));
    // The header and its divider stay put; the month scrolls in a window too low for the whole card.
    auto* top = new QWidget(this);
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 8, 8);
    header->setSpacing(4);
    header->addWidget(new DeadlineTitle(this));
    header->addStretch(1);
    if (current) {
        m_clear = new ScheduleTextButton(
            QStringLiteral("Clear"), QColor(), 12,
            [this] {
                choose({DeadlineChoice::Kind::cleared, std::nullopt});
            },
            this);
        m_clear->setColorSource([](const QWidget* w) { return AppColors::of(w).textSecondary; });
        header->addWidget(m_clear);
    }
    m_close = new ScheduleGlyphButton(
        kDeadlinePickerCloseGlyph, 20, QSize(32, 32), QStringLiteral("Close"),
        [this] {
            if (m_onClose)
                m_onClose();
        },
        this);
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(new ScheduleDivider(this, 0.5));

    m_calendar = new MonthDatePicker(
        current,
        [this](Date day) {
            choose({DeadlineChoice::Kind::selected, day});
        },
        clock, this);
    auto* body = new QWidget(this);
    auto* month = new QVBoxLayout(body);
    month->setContentsMargins(12, 10, 12, 12);
    month->addWidget(m_calendar);
    setHeader(top);
    setBody(body);
    setFixedWidth(cardWidth);
}

void DeadlinePicker::choose(DeadlineChoice choice) {
    selectionFeedback();
    QPointer<DeadlinePicker> self(this);
    if (m_onChosen)
        m_onChosen(choice);
    if (self && m_onClose)
        m_onClose();
}

Overlay* showDeadlinePicker(QWidget* anchor, std::optional<Date> current, const Clock& clock,
                            std::function<void(DeadlineChoice)> onChosen) {
    if (!anchor)
        return nullptr;
    auto overlay = std::make_shared<QPointer<Overlay>>();
    QPointer<QWidget> guard(anchor);
    auto* card = new DeadlinePicker(
        current,
        [guard, onChosen = std::move(onChosen)](DeadlineChoice choice) {
            if (guard && onChosen)
                onChosen(choice);
        },
        [overlay] {
            if (*overlay && (*overlay)->isOpen())
                (*overlay)->dismiss();
        },
        clock);
    *overlay = OverlayHost::of(anchor)->showPopup(card, anchor);
    return *overlay;
}

// ---- DetailPanelHeaderIconButton ---------------------------------------------------------------------

DetailPanelHeaderIconButton::DetailPanelHeaderIconButton(char32_t icon, double iconSize, const QString& tooltip,
                                                         std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_icon(icon)
    , m_iconSize(iconSize) {
    setAccessibleName(tooltip);
    setToolTip(tooltip);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize DetailPanelHeaderIconButton::sizeHint() const {
    const int side = std::max(32, int(std::ceil(m_iconSize)) + 12);
    return {side, side};
}

void DetailPanelHeaderIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    if (hovered() || pressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textPrimary, 0.06));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    IconPainter::paint(p, QRectF(rect()), m_icon, m_iconSize, colors.textTertiary);
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()), 8);
}

// ---- DragHandleBar -----------------------------------------------------------------------------------

DragHandleBar::DragHandleBar(QWidget* parent)
    : QWidget(parent) {
    setFixedSize(36, 4);
}

void DragHandleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::of(this).borderStrong);
    p.drawRoundedRect(QRectF(rect()), 2, 2);
}

} // namespace korvella

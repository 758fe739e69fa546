#include "features/goals/goal_picker.h"

#include "core/state/provider_container.h"
#include "features/goals/goal_providers.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>
#include <memory>

namespace korvella {

namespace {

constexpr char32_t kGoalGlyph = 0xF07B;
constexpr char32_t kCloseGlyph = 0xE16A;
constexpr char32_t kCheckGlyph = 0xE156;
constexpr int kPanelWidth = 240;
constexpr int kPanelMaxHeight = 400;

// One entry: a dot of the goal's colour (hollow without one), the label and, when marked, a tint and a check.
class GoalPickerRow : public PressableControl {
public:
    GoalPickerRow(QString label, std::optional<QColor> color, bool selected, std::function<void()> onPressed,
                  QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_label(std::move(label))
        , m_color(color)
        , m_selected(selected) {
        setAccessibleName(m_label);
        setFixedHeight(40);
        setCursor(Qt::PointingHandCursor);
    }
    void press() { activate(); }
    bool selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const QColor rowColor = m_color.value_or(accentColor);
        p.setPen(Qt::NoPen);
        if (m_selected) {
            p.setBrush(withOpacity(rowColor, 0.08));
            p.drawRect(rect());
        } else if (hovered() || keyboardFocus()) {
            p.setBrush(withOpacity(colors.textPrimary, 0.04));
            p.drawRect(rect());
        }
        const QRectF dot(12, height() / 2.0 - 5, 10, 10);
        if (m_color) {
            p.setBrush(withOpacity(*m_color, 0.8));
            p.drawEllipse(dot);
        } else {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(colors.border, 1));
            p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        const QFont font = TextStyle::make(14, m_selected ? 500 : 400, 0.25).font();
        p.setFont(font);
        p.setPen(m_selected ? rowColor : colors.textPrimary);
        const QRectF text(32, 0, width() - 32 - (m_selected ? 40 : 12), height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font).elidedText(m_label, Qt::ElideRight, text.width()));
        if (m_selected)
            IconPainter::paint(p, QRectF(width() - 32, 0, 20, height()), kCheckGlyph, 16, rowColor);
    }

private:
    QString m_label;
    std::optional<QColor> m_color;
    bool m_selected;
};

// "Goal" beside its icon, painted from the theme.
class GoalPickerHeading : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {120, 32}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        IconPainter::paint(p, QRectF(0, (height() - 18) / 2.0, 18, 18), kGoalGlyph, 18, accentColor);
        p.setFont(TextStyle::make(16, 600, 0.15).font());
        p.setPen(AppColors::of(this).textPrimary);
        p.drawText(QRectF(26, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Goal"));
    }
};

// A hairline under the heading.
class GoalPickerDivider : public QWidget {
public:
    explicit GoalPickerDivider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(AppColors::of(this).border, 0.5));
    }
};

} // namespace

GoalPickerPanel::GoalPickerPanel(QList<Goal> goals, std::optional<QString> currentGoalId,
                                 std::function<void(std::optional<QString>)> onPicked, std::function<void()> onClose,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("goalPickerPanel"));
    setFixedWidth(kPanelWidth);
    setMaximumHeight(kPanelMaxHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 8, 8);
    header->addWidget(new GoalPickerHeading(this), 1);
    header->addWidget(new IconButton(
        kCloseGlyph, 20, QSize(32, 32), QStringLiteral("Close"),
        [onClose = std::move(onClose)] {
            if (onClose)
                onClose();
        },
        this));
    column->addLayout(header);
    column->addWidget(new GoalPickerDivider(this));

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 8, 0, 8);
    rows->setSpacing(0);
    auto picked = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(onPicked));
    const auto pick = [picked](std::optional<QString> id) {
        return [picked, id] {
            selectionFeedback();
            if (*picked)
                (*picked)(id);
        };
    };
    m_rows << new GoalPickerRow(QStringLiteral("No goal"), std::nullopt, !currentGoalId, pick(std::nullopt), list);
    for (const Goal& goal : goals)
        m_rows << new GoalPickerRow(goal.title(), parseRgbHexColor(goal.color()), goal.id() == currentGoalId,
                                    pick(goal.id()), list);
    for (QWidget* row : m_rows)
        rows->addWidget(row);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    // The list shrinks to its rows and scrolls once the panel reaches its height limit.
    scroll->setMinimumHeight(std::min(list->sizeHint().height(), kPanelMaxHeight - 64));
    column->addWidget(scroll, 1);
}

QStringList GoalPickerPanel::rowLabels() const {
    QStringList out;
    for (QWidget* row : m_rows)
        out << row->accessibleName();
    return out;
}

QString GoalPickerPanel::markedLabel() const {
    for (QWidget* row : m_rows)
        if (static_cast<GoalPickerRow*>(row)->selected())
            return row->accessibleName();
    return {};
}

bool GoalPickerPanel::choose(const QString& label) {
    for (QWidget* row : m_rows) {
        if (row->accessibleName() == label) {
            static_cast<GoalPickerRow*>(row)->press();
            return true;
        }
    }
    return false;
}

Overlay* showGoalPicker(QWidget* anchor, ProviderContainer& container, std::optional<QString> currentGoalId,
                        std::function<void(std::optional<std::optional<QString>>)> done,
                        std::optional<QPoint> windowPoint) {
    if (!anchor)
        return nullptr;
    auto overlay = std::make_shared<QPointer<Overlay>>();
    // Goal ids are never empty, so the empty text stands for "No goal" in the overlay's result.
    auto* panel = new GoalPickerPanel(
        container.read(activeGoalsProvider), std::move(currentGoalId),
        [overlay](std::optional<QString> id) {
            if (*overlay)
                (*overlay)->close(QVariant::fromValue(id.value_or(QString())));
        },
        [overlay] {
            if (*overlay)
                (*overlay)->dismiss();
        });
    OverlayHost* host = OverlayHost::of(anchor);
    Overlay* opened = windowPoint ? host->showPopup(panel, *windowPoint) : host->showPopup(panel, anchor);
    *overlay = opened;
    QObject::connect(opened, &Overlay::finished, anchor,
                     [done = std::move(done)](const QVariant& result, bool dismissed) {
                         if (!done)
                             return;
                         if (dismissed || !result.isValid()) {
                             done(std::nullopt);
                             return;
                         }
                         std::optional<std::optional<QString>> choice{std::in_place};
                         if (const QString id = result.toString(); !id.isEmpty())
                             *choice = id;
                         done(std::move(choice));
                     });
    return opened;
}

} // namespace korvella

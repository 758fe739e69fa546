#include "shared/components/selection/multi_select_action_bar.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/curves.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

namespace korvella {

namespace {

constexpr char32_t closeGlyph = 0xE16A;
constexpr int sideMargin = 12;
constexpr int verticalMargin = 8;
constexpr int buttonSize = 32;
constexpr int multiSelectActionBarIconSize = 20;
constexpr int exitGap = 4;
constexpr int linkGap = 8;
constexpr int spinnerSize = 16;
constexpr double multiSelectActionBarDisabledOpacity = 0.38;

TextStyle countStyle() {
    return TextStyle::make(14, 600, 0.1, 1.43);
}
TextStyle linkStyle() {
    return TextStyle::make(12, 500, 0.5, 1.33);
}
TextStyle processingStyle() {
    return TextStyle::make(12, 400, 0, 1.33);
}

const QString processingText = QStringLiteral("Processing\u2026");

} // namespace

// "Select all" / "Deselect all": accent text that takes a click, Enter or Space.
class SelectAllLink : public PressableControl {
public:
    using PressableControl::PressableControl;

    void setText(const QString& text) {
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(text);
        const QFontMetricsF metrics(linkStyle().font());
        setFixedSize(int(std::ceil(metrics.horizontalAdvance(text))) + 4, buttonSize);
        update();
    }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(linkStyle().font());
        p.setPen(pressed() ? withOpacity(accentColor, 0.7) : accentColor);
        p.drawText(rect(), Qt::AlignCenter, m_text);
        if (keyboardFocus() || hovered()) {
            // An underline marks the link under the pointer or the keyboard.
            const QFontMetricsF metrics(p.font());
            const double y = height() / 2.0 + metrics.ascent() / 2.0 + 2;
            p.drawLine(QPointF(2, y), QPointF(width() - 2, y));
        }
    }

private:
    QString m_text;
};

// One action's button: its glyph in the action's colour (the theme's text colour by default, looked up when
// painting so it follows the theme), drawn faded while disabled; its tooltip is the action's label.
class BulkActionButton : public PressableControl {
public:
    BulkActionButton(const BulkAction& action, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_glyph(action.icon)
        , m_color(action.color) {
        setFixedSize(buttonSize, buttonSize);
        setAccessibleName(action.label);
        setToolTip(action.label);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::EnabledChange)
            update();
        PressableControl::changeEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor color = m_color.value_or(AppColors::of(this).textPrimary);
        if (!isEnabled())
            color = withOpacity(color, multiSelectActionBarDisabledOpacity);
        const QRectF box(rect());
        if (isEnabled() && (hovered() || pressed())) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(color, pressed() ? 0.16 : 0.08));
            p.drawEllipse(box);
        }
        IconPainter::paint(p, box, m_glyph, multiSelectActionBarIconSize, color);
        if (keyboardFocus())
            paintFocusRing(p, box, box.height() / 2);
    }

private:
    char32_t m_glyph;
    std::optional<QColor> m_color;
};

MultiSelectActionBar::MultiSelectActionBar(ProviderContainer& container, QString listKey, QList<BulkAction> actions,
                                           QStringList allIds, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_listKey(std::move(listKey))
    , m_actions(std::move(actions))
    , m_allIds(std::move(allIds)) {
    setObjectName(QStringLiteral("multiSelectActionBar"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_exit = new IconButton(
        closeGlyph, multiSelectActionBarIconSize, QSize(buttonSize, buttonSize), QStringLiteral("Exit selection"),
        [this] { m_container.read(listSelectionsProvider.notifier()).clearSelection(m_listKey); }, this);
    m_exit->setObjectName(QStringLiteral("exitSelection"));
    m_link = new SelectAllLink([this] { toggleAll(); }, this);
    m_link->setObjectName(QStringLiteral("selectAllLink"));
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setFocusPolicy(Qt::StrongFocus);
    m_spinner = new LoadingSpinner(spinnerSize, 2, accentColor, this);
    m_spinner->hide();

    m_slide = new AnimationController(this, std::chrono::milliseconds(250));
    connect(m_slide, &AnimationController::valueChanged, this, [this] { emit slideChanged(); });
    if (reduceMotionOf(this))
        m_slide->setValue(1);
    else
        m_slide->forward();

    m_selected = m_container.read(selectedIdsProvider(m_listKey));
    m_selection = m_container.listen(selectedIdsProvider(m_listKey), [this](const QStringList& ids) {
        m_selected = ids;
        refresh();
    });
    rebuildButtons();
    refresh();
}

MultiSelectActionBar::~MultiSelectActionBar() = default;

void MultiSelectActionBar::setActions(QList<BulkAction> actions) {
    m_actions = std::move(actions);
    rebuildButtons();
    refresh();
}

void MultiSelectActionBar::setAllIds(QStringList allIds) {
    if (allIds == m_allIds)
        return;
    m_allIds = std::move(allIds);
    refresh();
}

QStringList MultiSelectActionBar::shownSelectedIds() const {
    return shownSelection(m_selected, m_allIds);
}

QString MultiSelectActionBar::countText() const {
    return QString::number(shownSelectedIds().size()) + QStringLiteral(" selected");
}

QString MultiSelectActionBar::linkText() const {
    return allShownSelected(m_selected, m_allIds) ? QStringLiteral("Deselect all") : QStringLiteral("Select all");
}

double MultiSelectActionBar::slideOffset() const {
    return 1.0 - Curves::easeOutCubic()(m_slide->value());
}

QSize MultiSelectActionBar::sizeHint() const {
    return {sideMargin * 2 + buttonSize * (1 + int(m_actions.size())) + 160, verticalMargin * 2 + buttonSize};
}

void MultiSelectActionBar::rebuildButtons() {
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (int i = 0; i < m_actions.size(); ++i) {
        auto* button = new BulkActionButton(
            m_actions[i], [this, i] { run(i); }, this);
        button->setObjectName(QStringLiteral("bulkAction") + QString::number(i));
        button->show();
        m_buttons.append(button);
    }
    relayout();
}

void MultiSelectActionBar::refresh() {
    const bool any = !shownSelectedIds().isEmpty();
    m_link->setText(linkText());
    m_link->setVisible(!m_processing);
    m_spinner->setVisible(m_processing);
    for (QWidget* button : std::as_const(m_buttons)) {
        button->setVisible(!m_processing);
        button->setEnabled(any);
    }
    relayout();
    update();
}

void MultiSelectActionBar::relayout() {
    const int top = verticalMargin;
    m_exit->move(sideMargin, top);
    const int middle = sideMargin + buttonSize + exitGap;
    const QFontMetricsF count(countStyle().font());
    m_link->move(middle + int(std::ceil(count.horizontalAdvance(countText()))) + linkGap, top);
    m_spinner->move(middle, top + (buttonSize - spinnerSize) / 2);
    int x = width() - sideMargin - buttonSize * int(m_buttons.size());
    for (QWidget* button : std::as_const(m_buttons)) {
        button->move(x, top);
        x += buttonSize;
    }
}

void MultiSelectActionBar::resizeEvent(QResizeEvent*) {
    relayout();
}

void MultiSelectActionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    p.fillRect(rect(), colors.surface);
    p.setRenderHint(QPainter::Antialiasing);
    QPen edge(colors.border, 0.5);
    p.setPen(edge);
    p.drawLine(QPointF(0, 0.25), QPointF(width(), 0.25));
    p.setRenderHint(QPainter::TextAntialiasing);
    const int middle = sideMargin + buttonSize + exitGap;
    const QRect textBox(middle, verticalMargin, width() - middle, buttonSize);
    if (m_processing) {
        p.setFont(processingStyle().font());
        p.setPen(colors.textSecondary);
        p.drawText(textBox.adjusted(spinnerSize + linkGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, processingText);
        return;
    }
    p.setFont(countStyle().font());
    p.setPen(colors.textPrimary);
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, countText());
}

void MultiSelectActionBar::toggleAll() {
    auto& selections = m_container.read(listSelectionsProvider.notifier());
    if (allShownSelected(m_selected, m_allIds))
        selections.deselectAll(m_listKey);
    else
        selections.selectAll(m_listKey, m_allIds);
}

void MultiSelectActionBar::setProcessing(bool on) {
    if (m_processing == on)
        return;
    m_processing = on;
    refresh();
}

void MultiSelectActionBar::run(int index) {
    if (m_processing || index < 0 || index >= m_actions.size())
        return;
    QPointer<MultiSelectActionBar> self(this);
    detach(runBulkAction(
               m_container, m_listKey, m_actions[index], this,
               [self](bool busy) {
                   if (self)
                       self->setProcessing(busy);
               },
               m_allIds),
           QStringLiteral("[MultiSelectActionBar]"));
}

} // namespace korvella

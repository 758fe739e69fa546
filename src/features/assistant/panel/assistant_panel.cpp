#include "features/assistant/panel/assistant_panel.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/assistant/panel/ai_chat_width.h"
#include "features/assistant/panel/assistant_glyphs.h"
#include "features/assistant/panel/assistant_panel_parts.h"
#include "features/assistant/panel/chat_empty_state.h"
#include "features/knowledge/knowledge_providers.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/detail_panel/resizable_panel.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/ai_panel_state.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

// A compact text button of the chip: 11 points, semi-bold, in the accent colour.
class ChatTextButton : public ChatHoverTile {
public:
    ChatTextButton(const QString& text, std::function<void()> onTap, QWidget* parent)
        : ChatHoverTile(std::move(onTap), parent)
        , m_text(text) {
        setAccessibleName(text);
        setFixedHeight(28);
        setFixedWidth(QFontMetrics(TextStyle::make(11, 600).font()).horizontalAdvance(text) + 20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accentColor, 0.1 * hoverValue()));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        p.setPen(accentColor);
        p.setFont(TextStyle::make(11, 600).font());
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

// ---- ChatLearnedChip

QString ChatLearnedChip::textFor(qint64 count) {
    return QStringLiteral("I learned ") + QString::number(count) +
           (count == 1 ? QStringLiteral(" thing") : QStringLiteral(" things"));
}

ChatLearnedChip::ChatLearnedChip(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("chatLearnedChip"));
    auto* row = new QHBoxLayout(this);
    // Margins 16/12/16/0 around a box with padding 12.
    row->setContentsMargins(16 + 12, 12 + 12, 16 + 12, 12);
    row->setSpacing(10);
    auto* icon = new IconView(assistantGlyphs::learned, 18, this);
    icon->setColor(accentColor);
    row->addWidget(icon);
    auto* label = new ChatText(QString(), TextStyle::make(12, 400), [](const AppColors& c) { return c.textPrimary; },
                               this);
    m_label = label;
    row->addWidget(label, 1);
    m_review = new ChatTextButton(
        QStringLiteral("Review"),
        [&container, navigator] {
            container.read(aiPanelProvider.notifier()).setFalse();
            if (navigator)
                navigator->push(QStringLiteral("/settings/knowledge"));
        },
        this);
    row->addWidget(m_review);
    m_stats = watch(container, patchStatsProvider, this, [this, label](const AsyncValue<PatchStatsResponse>& stats) {
        // Loading or failed counts as none.
        m_count = pendingPatchCount(stats);
        label->setText(textFor(m_count));
        setVisible(m_count > 0);
    });
}

QString ChatLearnedChip::text() const {
    return textFor(m_count);
}

void ChatLearnedChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(accentColor, 0.2), 1));
    p.setBrush(withOpacity(accentColor, 0.1));
    p.drawRoundedRect(QRectF(rect()).adjusted(16.5, 12.5, -16.5, -0.5), 12, 12);
}

// ---- AssistantPanel

AssistantPanel::AssistantPanel(ProviderContainer& container, RouteNavigator* navigator, bool embedded, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_embedded(embedded)
    , m_crossFade(new AnimationController(this, std::chrono::milliseconds(200), std::nullopt, 1.0)) {
    setObjectName(embedded ? QStringLiteral("assistantPanelEmbedded") : QStringLiteral("assistantPanel"));
    setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(embedded ? 0 : 1, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("assistantPanelHeader"));
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(20, 16, 12, 12 + 1);
    header->setSpacing(0);
    auto* sparkle = new IconView(assistantGlyphs::sparkle, 20, m_header);
    sparkle->setColor(accentColor);
    header->addWidget(sparkle);
    header->addSpacing(10);
    auto* title = new ChatText(QStringLiteral("Ask Korvella"), TextStyle::make(16, 600),
                               [](const AppColors& c) { return c.textPrimary; }, m_header);
    m_titleLabel = title;
    header->addWidget(title, 1);
    m_history = new IconButton(assistantGlyphs::history, 20, QSize(36, 36), QStringLiteral("Chat history"),
                               [this] { toggleHistory(); }, m_header);
    header->addWidget(m_history);
    m_new = new IconButton(assistantGlyphs::add, 20, QSize(36, 36), QStringLiteral("New conversation"),
                           [this] { newConversation(); }, m_header);
    m_new->setToolTip(QStringLiteral("New conversation"));
    header->addWidget(m_new);
    if (!embedded) {
        m_close = new IconButton(assistantGlyphs::close, 20, QSize(36, 36), QStringLiteral("Close (Esc)"),
                                 [this] { close(); }, m_header);
        m_close->setToolTip(QStringLiteral("Close (Esc)"));
        header->addWidget(m_close);
    }
    column->addWidget(m_header);

    m_chip = new ChatLearnedChip(container, navigator, this);
    column->addWidget(m_chip);

    m_areaHost = new QWidget(this);
    m_areaHost->setObjectName(QStringLiteral("assistantChatArea"));
    auto* areaLayout = new QVBoxLayout(m_areaHost);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_areaHost, 1);

    m_banner = new QWidget(this);
    m_banner->hide();
    column->addWidget(m_banner);
    m_composer = new ChatComposerBar(
        container, [this](const QString& text, const QList<MentionToken>& mentions) { send(text, mentions); }, this);
    column->addWidget(m_composer);

    connect(m_crossFade, &AnimationController::valueChanged, this, [this](double t) {
        if (auto* effect = m_area ? qobject_cast<QGraphicsOpacityEffect*>(m_area->graphicsEffect()) : nullptr)
            effect->setOpacity(t);
        if (t >= 1.0 && m_area) {
            m_area->setGraphicsEffect(nullptr);
        }
        if (m_fadingOut) {
            if (t >= 1.0)
                m_fadingOut->deleteLater();
            else if (auto* out = qobject_cast<QGraphicsOpacityEffect*>(m_fadingOut->graphicsEffect()))
                out->setOpacity(1 - t);
        }
    });
    rebuildArea();
    refreshHeader();
}

AssistantPanel::~AssistantPanel() = default;

std::optional<QString> AssistantPanel::sessionId() const {
    return std::nullopt;
}

QString AssistantPanel::title() const {
    return m_showHistory ? QStringLiteral("Chat History") : QStringLiteral("Ask Korvella");
}

void AssistantPanel::refreshHeader() {
    static_cast<ChatText*>(m_titleLabel)->setText(title());
    m_history->setGlyph(m_showHistory ? assistantGlyphs::chatBubble : assistantGlyphs::history);
    m_history->setColor(m_showHistory ? accentColor : QColor());
    const QString tip = m_showHistory ? QStringLiteral("Back to chat") : QStringLiteral("Chat history");
    m_history->setToolTip(tip);
    m_history->setAccessibleName(tip);
    m_chip->setVisible(!m_showHistory && m_chip->text() != ChatLearnedChip::textFor(0));
    m_composer->setVisible(!m_showHistory);
    refreshBanner();
}

void AssistantPanel::refreshBanner() {
    m_banner->setVisible(false);
}

void AssistantPanel::rebuildArea() {
    const std::optional<QString> session = sessionId();
    const AreaKind kind = m_showHistory ? AreaKind::history : (session ? AreaKind::messages : AreaKind::welcome);
    if (m_areaBuilt && kind == m_areaKind && (kind != AreaKind::messages || session == m_areaSession))
        return;
    const bool kindChanged = m_areaBuilt && kind != m_areaKind;
    m_areaKind = kind;
    m_areaSession = session;
    QWidget* next = nullptr;
    const QString location = m_navigator ? m_navigator->location() : QString();
    switch (kind) {
    case AreaKind::welcome:
        next = new ChatEmptyState(m_container, location, [this](const QString& prompt) { send(prompt, {}); },
                                  m_areaHost);
        break;
    case AreaKind::messages:
    case AreaKind::history:
        next = new QWidget(m_areaHost);
        break;
    }
    if (m_fadingOut)
        delete m_fadingOut;
    QWidget* previous = m_area;
    m_area = next;
    m_areaHost->layout()->addWidget(next);
    m_areaBuilt = true;
    if (previous) {
        m_areaHost->layout()->removeWidget(previous);
        if (kindChanged && !reduceMotionOf(this)) {
            // The old content stays over the new one while they cross-fade.
            previous->setGeometry(next->geometry().isValid() ? m_areaHost->rect() : m_areaHost->rect());
            auto* out = new QGraphicsOpacityEffect(previous);
            out->setOpacity(1);
            previous->setGraphicsEffect(out);
            previous->raise();
            m_fadingOut = previous;
            auto* in = new QGraphicsOpacityEffect(next);
            in->setOpacity(0);
            next->setGraphicsEffect(in);
            m_crossFade->forward(0.0);
        } else {
            delete previous;
        }
    }
    next->show();
}

void AssistantPanel::close() {
    m_showHistory = false;
    refreshHeader();
    rebuildArea();
    m_container.read(aiPanelProvider.notifier()).setFalse();
}

void AssistantPanel::newConversation() {
    m_showHistory = false;
    refreshHeader();
    rebuildArea();
}

void AssistantPanel::send(const QString& text, const QList<MentionToken>& mentions) {
    Q_UNUSED(text);
    Q_UNUSED(mentions);
}

void AssistantPanel::toggleHistory() {
    m_showHistory = !m_showHistory;
    refreshHeader();
    rebuildArea();
}

void AssistantPanel::selectSession(const QString& id) {
    Q_UNUSED(id);
    m_showHistory = false;
    refreshHeader();
    rebuildArea();
}

void AssistantPanel::scheduleAutoScroll() {
    if (m_scrollPending)
        return;
    m_scrollPending = true;
    QTimer::singleShot(0, this, [this] { m_scrollPending = false; });
}

void AssistantPanel::keyPressEvent(QKeyEvent* event) {
    if (!m_embedded && event->key() == Qt::Key_Escape) {
        if (m_showHistory)
            toggleHistory();
        else
            close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AssistantPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    p.fillRect(rect(), colors.background);
    if (!m_embedded)
        p.fillRect(QRect(0, 0, 1, height()), colors.border);
    const QRect header = m_header->geometry();
    p.fillRect(QRect(header.left(), header.bottom(), header.width(), 1), colors.border);
}

// ---- AssistantPanelDock

AssistantPanelDock::AssistantPanelDock(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_content(new AssistantPanel(container, navigator, false, nullptr)) {
    setObjectName(QStringLiteral("assistantPanelDock"));
    m_panel = new ResizablePanel(m_content, QStringLiteral("Resize chat panel"), this);
    m_panel->setPanelVisible(false);
    m_panel->onResize = [this](double proposed) {
        m_container.read(aiChatWidthProvider.notifier()).resize(proposed, m_windowWidth);
    };
    connect(m_panel, &ResizablePanel::boxWidthChanged, this, [this] { emit boxWidthChanged(); });
    m_open = watch(container, aiPanelProvider, this, [this](bool open) { m_panel->setPanelVisible(open); });
    m_widthSub = watch(container, aiChatWidthProvider, this, [this](double width) {
        m_width = width;
        applyWidth();
    });
    // The first state is taken as it is, without opening or closing from the side panel's default.
    m_panel->finishAnimation();
}

void AssistantPanelDock::setWindowWidth(int width) {
    if (width == m_windowWidth)
        return;
    m_windowWidth = width;
    applyWidth();
}

void AssistantPanelDock::applyWidth() {
    // A stored width wider than this window allows would leave the screen no room.
    m_panel->setPanelWidth(m_windowWidth > 0 ? aiChatDockWidth(m_width, m_windowWidth) : m_width);
}

int AssistantPanelDock::boxWidth() const {
    return m_panel->boxWidth();
}

void AssistantPanelDock::resizeEvent(QResizeEvent*) {
    m_panel->setGeometry(rect());
}

// ---- AssistantPanelSheet

AssistantPanelSheet::AssistantPanelSheet(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_sheet(new QWidget(this))
    , m_slide(new AnimationController(this, std::chrono::milliseconds(300))) {
    setObjectName(QStringLiteral("assistantPanelSheet"));
    m_sheet->setObjectName(QStringLiteral("assistantSheetBody"));
    auto* column = new QVBoxLayout(m_sheet);
    column->setContentsMargins(0, 12 + 4 + 8, 0, 0);
    column->setSpacing(0);
    m_content = new AssistantPanel(container, navigator, true, m_sheet);
    column->addWidget(m_content);
    m_sheet->installEventFilter(this);
    connect(m_slide, &AnimationController::valueChanged, this, [this] {
        relayout();
        update();
    });
    connect(m_slide, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
        if (status == AnimationStatus::Dismissed)
            hide();
    });
    hide();
    m_open = watch(container, aiPanelProvider, this, [this](bool open) { applyOpen(open); });
}

void AssistantPanelSheet::applyOpen(bool open) {
    if (open) {
        show();
        raise();
        if (reduceMotionOf(this))
            m_slide->setValue(1);
        else
            m_slide->forward();
    } else {
        if (reduceMotionOf(this) || m_slide->value() <= 0) {
            m_slide->setValue(0);
            hide();
        } else {
            m_slide->reverse();
        }
    }
    relayout();
}

double AssistantPanelSheet::extent() const {
    return m_slide->value();
}

QRect AssistantPanelSheet::sheetRect() const {
    static const Curve curve = Curves::easeOutCubic();
    const int h = int(height() * 0.9);
    const double t = curve.transform(m_slide->value());
    const int top = height() - int(std::round(h * t));
    return {0, top, width(), h};
}

void AssistantPanelSheet::relayout() {
    m_sheet->setGeometry(sheetRect());
}

void AssistantPanelSheet::resizeEvent(QResizeEvent*) {
    relayout();
}

void AssistantPanelSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), withOpacity(Qt::black, 0.4 * m_slide->value()));
    const QRectF sheet = sheetRect();
    const AppColors& colors = AppColors::of(this);
    // The shadow above the sheet, then the sheet with its rounded top.
    for (int i = 1; i <= 5; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(Qt::black, 0.04));
        p.drawRoundedRect(sheet.adjusted(0, -4 - i * 2, 0, 0), 20 + i, 20 + i);
    }
    QPainterPath path;
    path.addRoundedRect(sheet, 20, 20);
    path.addRect(sheet.adjusted(0, 20, 0, 0));
    p.setBrush(colors.background);
    p.drawPath(path.simplified());
    const QRectF bar(sheet.center().x() - 20, sheet.top() + 12, 40, 4);
    p.setBrush(withOpacity(colors.textPrimary, 0.2));
    p.drawRoundedRect(bar, 2, 2);
}

void AssistantPanelSheet::mousePressEvent(QMouseEvent* event) {
    // A tap on the backdrop, beside the sheet, closes the panel.
    if (!sheetRect().contains(event->position().toPoint())) {
        m_content->close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AssistantPanelSheet::endDrag(double velocity) {
    if (velocity > flingSpeed)
        m_content->close();
}

bool AssistantPanelSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_sheet) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            m_dragging = true;
            m_dragStart = m_dragLast = e->globalPosition();
            m_dragTime = m_dragLastTime = e->timestamp();
            m_dragVelocity = 0;
            break;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (!m_dragging)
                break;
            const qint64 dt = qint64(e->timestamp()) - m_dragLastTime;
            if (dt > 0)
                m_dragVelocity = (e->globalPosition().y() - m_dragLast.y()) * 1000.0 / double(dt);
            m_dragLast = e->globalPosition();
            m_dragLastTime = qint64(e->timestamp());
            break;
        }
        case QEvent::MouseButtonRelease:
            if (m_dragging) {
                m_dragging = false;
                endDrag(m_dragVelocity);
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korvella

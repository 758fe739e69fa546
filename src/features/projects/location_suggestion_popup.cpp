#include "features/projects/location_suggestion_popup.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/projects/location_view_parts.h"
#include "features/projects/project_providers.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

constexpr int kMinWidth = 220;
constexpr int kMaxWidth = 320;
constexpr int kMaxHeight = 320;
constexpr int kLocationSuggestionPopupShadowRoom = LocationSuggestionPopup::kShadowRoom;
constexpr qreal kLocationSuggestionPopupRadius = 16;
constexpr int kLocationSuggestionPopupHeaderHeight = 34;
constexpr int kLocationSuggestionPopupRowHeight = 34;

class SuggestionHeader : public QWidget {
public:
    explicit SuggestionHeader(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(kLocationSuggestionPopupHeaderHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = AppColors::of(this).textSecondary;
        IconPainter::paint(p, QRectF(12, 0, 14, height()), kLocationFolderGlyph, 14, secondary);
        p.setFont(TextStyle::make(12, 600, 0.2).font());
        p.setPen(secondary);
        p.drawText(QRectF(32, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Move to"));
    }
};

class SuggestionRow : public LocationTapRow {
public:
    SuggestionRow(LocationSuggestion entry, std::function<void()> onTap, QWidget* parent)
        : LocationTapRow(std::chrono::milliseconds(100), std::move(onTap), parent)
        , m_entry(std::move(entry)) {
        setFixedHeight(kLocationSuggestionPopupRowHeight);
        setAccessibleName(m_entry.label);
    }
    void setHighlighted(bool on) {
        if (on == m_highlighted)
            return;
        m_highlighted = on;
        update();
    }
    bool highlighted() const { return m_highlighted; }
    QSize sizeHint() const override {
        const QFontMetrics metrics(TextStyle::make(14, 500).font());
        return {12 + 16 * m_entry.depth + 16 + 8 + metrics.horizontalAdvance(m_entry.label) + 12 + 24,
                kLocationSuggestionPopupRowHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const QColor color = m_entry.color.value_or(accentColor);
        if (m_highlighted) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(color, 0.08));
            p.drawRect(rect());
        }
        const qreal left = 12 + 16 * m_entry.depth;
        IconPainter::paint(p, QRectF(left, 0, 16, height()), m_entry.icon, 16,
                           m_highlighted ? color : colors.textSecondary);
        const QFont font = TextStyle::make(14, m_highlighted ? 500 : 400).font();
        p.setFont(font);
        p.setPen(m_highlighted ? color : colors.textPrimary);
        const qreal labelLeft = left + 16 + 8;
        const qreal labelRight = width() - 12 - (m_highlighted ? 24 : 0);
        const QRectF label(labelLeft, 0, std::max<qreal>(0, labelRight - labelLeft), height());
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font).elidedText(m_entry.label, Qt::ElideRight, label.width()));
        if (m_highlighted)
            IconPainter::paint(p, QRectF(width() - 12 - 16, 0, 16, height()), kLocationCheckGlyph, 16, color);
    }

private:
    LocationSuggestion m_entry;
    bool m_highlighted = false;
};

void locationSuggestionPopupSetLabelColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

LocationSuggestionPopup::LocationSuggestionPopup(ProviderContainer& container, const QString& query,
                                                 std::function<void(const LocationChoice&)> onSelected,
                                                 std::shared_ptr<LocationSuggestionController> controller,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_onSelected(std::move(onSelected))
    , m_list(query) {
    setObjectName(QStringLiteral("locationSuggestionPopup"));
    setAccessibleName(QStringLiteral("Move to"));
    setFocusPolicy(Qt::NoFocus);
    setMinimumWidth(kMinWidth + 2 * kLocationSuggestionPopupShadowRoom);
    setMaximumWidth(kMaxWidth + 2 * kLocationSuggestionPopupShadowRoom);
    setMaximumHeight(kMaxHeight + 2 * kLocationSuggestionPopupShadowRoom);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kLocationSuggestionPopupShadowRoom, kLocationSuggestionPopupShadowRoom,
                              kLocationSuggestionPopupShadowRoom, kLocationSuggestionPopupShadowRoom);
    outer->setSpacing(0);
    outer->addWidget(new SuggestionHeader(this));

    m_status = new QWidget(this);
    auto* statusRow = new QHBoxLayout(m_status);
    statusRow->setContentsMargins(12, 8, 12, 12);
    statusRow->setSpacing(8);
    m_spinner = new LoadingSpinner(14, 2, accentColor, m_status);
    statusRow->addWidget(m_spinner);
    m_statusText = new QLabel(m_status);
    m_statusText->setFont(TextStyle::make(13, 400).font());
    statusRow->addWidget(m_statusText, 1);
    outer->addWidget(m_status);

    m_body = new QWidget;
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(0, 0, 0, 6);
    m_column->setSpacing(0);
    m_scroll = makeLocationScrollArea(m_body, this);
    outer->addWidget(m_scroll);

    setController(std::move(controller));
    m_areas = watch(container, areasWithProjectsProvider, this,
                    [this](const AsyncValue<QList<AreaWithProjects>>& value) { showValue(value); });
}

LocationSuggestionPopup::~LocationSuggestionPopup() = default;

void LocationSuggestionPopup::setQuery(const QString& query) {
    if (query == m_list.query())
        return;
    m_list.setQuery(query);
    rebuildRows();
}

void LocationSuggestionPopup::setController(std::shared_ptr<LocationSuggestionController> controller) {
    m_controller = std::move(controller);
    if (!m_controller)
        return;
    // The host may keep the controller after this card is gone: the slots then do nothing.
    QPointer<LocationSuggestionPopup> self = this;
    m_controller->previous = [self] {
        if (self)
            self->previous();
    };
    m_controller->next = [self] {
        if (self)
            self->next();
    };
    m_controller->choose = [self] {
        if (self)
            self->choose();
    };
}

QString LocationSuggestionPopup::stateText() const {
    return m_status->isVisibleTo(this) ? m_statusText->text() : QString();
}

void LocationSuggestionPopup::previous() {
    m_list.previous();
    refreshHighlight();
}

void LocationSuggestionPopup::next() {
    m_list.next();
    refreshHighlight();
}

void LocationSuggestionPopup::choose() {
    if (const std::optional<LocationChoice> chosen = m_list.chosen())
        report(*chosen);
}

void LocationSuggestionPopup::report(const LocationChoice& choice) {
    selectionFeedback();
    if (m_onSelected)
        m_onSelected(choice);
}

QSize LocationSuggestionPopup::sizeHint() const {
    int width = kMinWidth;
    for (const QWidget* row : m_rows)
        width = std::max(width, row->sizeHint().width());
    width = std::min(width, kMaxWidth);
    int height = kLocationSuggestionPopupHeaderHeight;
    if (m_status->isVisibleTo(this))
        height += m_status->sizeHint().height();
    if (m_scroll->isVisibleTo(this))
        height += m_column->sizeHint().height();
    height = std::min(height, kMaxHeight);
    return {width + 2 * kLocationSuggestionPopupShadowRoom, height + 2 * kLocationSuggestionPopupShadowRoom};
}

void LocationSuggestionPopup::showValue(const AsyncValue<QList<AreaWithProjects>>& value) {
    m_value = value;
    if (const QList<AreaWithProjects>* areas = m_value.valuePtr();
        areas && !(m_value.hasError() && !m_value.isLoading()))
        m_list.setAreas(*areas);
    else
        m_list.setUnavailable();
    rebuildRows();
}

void LocationSuggestionPopup::rebuildRows() {
    for (QWidget* row : m_rows) {
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    while (QLayoutItem* item = m_column->takeAt(0))
        delete item;
    const AppColors& colors = AppColors::of(this);
    locationSuggestionPopupSetLabelColor(m_statusText, colors.textSecondary);
    m_spinner->hide();
    const bool failed = m_value.hasError() && !m_value.isLoading();
    if (failed) {
        m_statusText->setText(QStringLiteral("Could not load locations"));
        m_status->show();
        m_scroll->hide();
    } else if (!m_value.hasValue()) {
        m_spinner->show();
        m_statusText->setText(QStringLiteral("Loading…"));
        m_status->show();
        m_scroll->hide();
    } else if (m_list.entries().isEmpty()) {
        m_statusText->setText(QStringLiteral("No matching locations"));
        m_status->show();
        m_scroll->hide();
    } else {
        m_status->hide();
        const auto& entries = m_list.entries();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const LocationChoice location = entries[i].location;
            auto* row = new SuggestionRow(
                entries[i], [this, location] { report(location); }, m_body);
            m_column->addWidget(row);
            m_rows.append(row);
        }
        m_scroll->show();
    }
    refreshHighlight();
    updateGeometry();
    adjustSize();
}

void LocationSuggestionPopup::refreshHighlight() {
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        auto* row = static_cast<SuggestionRow*>(m_rows[i]);
        row->setHighlighted(i == m_list.selectedIndex());
        if (i == m_list.selectedIndex())
            m_scroll->ensureWidgetVisible(row, 0, 0);
    }
}

QList<BoxShadow> LocationSuggestionPopup::cardShadow() {
    return elevationShadow(6, 0.18);
}

void LocationSuggestionPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    const QRectF card =
        QRectF(rect()).adjusted(kLocationSuggestionPopupShadowRoom, kLocationSuggestionPopupShadowRoom,
                                -kLocationSuggestionPopupShadowRoom, -kLocationSuggestionPopupShadowRoom);
    paintLocationCard(p, card, kLocationSuggestionPopupRadius, colors.surface, colors.border, 1, cardShadow());
}

} // namespace korvella

#include "features/projects/location_picker.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/projects/location_search.h"
#include "features/projects/location_view_parts.h"
#include "features/projects/project_providers.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/material_icon_resolver.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/search/search_field.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_controller.h"
#include "shared/utils/text_utils.h"

#include <QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace korvella {

namespace {

constexpr int kLocationPickerPanelWidth = 280;
constexpr int kLocationPickerPanelMaxHeight = 400;
constexpr int kShadowRoom = 12; // transparent margin the shadow is painted into
constexpr qreal kRadius = 12;
constexpr char32_t kLocationPickerCloseGlyph = 57706;
constexpr int kRowHeight = 38;

bool hasId(const std::optional<QString>& id) {
    return id && !id->isEmpty();
}

// A one-pixel line in the border colour at half opacity.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(AppColors::of(this).border, AppColors::of(this).border.alphaF() * 0.5));
    }
};

// The search field's box: the faint fill and an outline that turns to the accent while the field has focus.
class SearchBox : public QWidget {
public:
    SearchBox(SearchField* field, QWidget* parent)
        : QWidget(parent)
        , m_field(field) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(field);
        field->input()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const bool focused = m_field->input()->hasFocus();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(withOpacity(colors.textPrimary, 0.03));
        p.setPen(QPen(focused ? accentColor : colors.border, 1));
        p.drawRoundedRect(box, 8, 8);
    }

private:
    SearchField* m_field;
};

// The Inbox, area and project rows share one layout: mark, 10-pixel gap, label, check when marked.
class LocationPickerRowView : public LocationTapRow {
public:
    LocationPickerRowView(LocationPickerRow row, std::function<void()> onTap, QWidget* parent)
        : LocationTapRow(std::chrono::milliseconds(100), std::move(onTap), parent)
        , m_row(std::move(row)) {
        setFixedHeight(kRowHeight);
        setAccessibleName(m_row.label);
        setObjectName(QStringLiteral("locationPickerRow"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const QRectF box = QRectF(rect()).adjusted(4, 1, -4, -1);
        if (m_row.marked) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(accentColor, 0.10));
            p.drawRoundedRect(box, 8, 8);
        } else if (hoverAmount() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.textPrimary, 0.03 * hoverAmount()));
            p.drawRoundedRect(box, 8, 8);
        }
        const qreal left = 12 + (m_row.kind == LocationPickerRow::Kind::project ? 16 * m_row.level : 0);
        const QRectF mark(left, 0, 18, height());
        switch (m_row.kind) {
        case LocationPickerRow::Kind::inbox:
            IconPainter::paint(p, mark, kLocationInboxGlyph, 18, m_row.marked ? accentColor : colors.textSecondary);
            break;
        case LocationPickerRow::Kind::area:
            IconPainter::paint(p, mark, m_row.glyph, 18, m_row.marked ? accentColor : m_row.color);
            break;
        case LocationPickerRow::Kind::project:
            p.setPen(Qt::NoPen);
            p.setBrush(m_row.marked ? accentColor : m_row.color);
            p.drawEllipse(QPointF(mark.center()), 4, 4);
            break;
        }
        int weight = 400;
        if (m_row.marked)
            weight = 600;
        else if (m_row.kind == LocationPickerRow::Kind::area)
            weight = 500;
        const QFont font = TextStyle::make(14, weight).font();
        p.setFont(font);
        p.setPen(m_row.marked ? accentColor : colors.textPrimary);
        const qreal labelLeft = mark.right() + 10;
        const qreal labelRight = width() - 12 - (m_row.marked ? 26 : 0);
        const QRectF label(labelLeft, 0, std::max<qreal>(0, labelRight - labelLeft), height());
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font).elidedText(m_row.label, Qt::ElideRight, label.width()));
        if (m_row.marked)
            IconPainter::paint(p, QRectF(width() - 12 - 18, 0, 18, height()), kLocationCheckGlyph, 18, accentColor);
    }

private:
    LocationPickerRow m_row;
};

class PickerHeader : public QWidget {
public:
    explicit PickerHeader(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(48);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        IconPainter::paint(p, QRectF(16, 0, 20, height()), defaultMaterialIcon, 20, accentColor);
        p.setFont(TextStyle::make(15, 600).font());
        p.setPen(AppColors::of(this).textPrimary);
        p.drawText(QRectF(46, 0, width() - 46 - 44, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Location"));
    }
};

void setLabelColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

bool matchesAny(const QList<Project>& subs, const QString& search) {
    return std::any_of(subs.begin(), subs.end(), [&](const Project& s) { return matchesQuery(s.name(), search); });
}

} // namespace

QColor locationRowColor(const std::optional<QString>& stored, const QColor& inherited) {
    if (!stored || stored->isEmpty())
        return inherited;
    return parseHexColor(stored).value_or(accentColor);
}

QList<LocationPickerRow> locationPickerRows(const QList<AreaWithProjects>& areas, const QString& search,
                                            const std::optional<QString>& areaId,
                                            const std::optional<QString>& projectId) {
    using Kind = LocationPickerRow::Kind;
    QList<LocationPickerRow> rows;
    if (matchesQuery(QStringLiteral("inbox"), search))
        rows.append(LocationPickerRow{Kind::inbox, QStringLiteral("Inbox"), LocationChoice::inbox(), 0,
                                      kLocationInboxGlyph, accentColor, !hasId(areaId) && !hasId(projectId)});
    const bool empty = search.isEmpty();
    const auto marks = [&](const QString& id) { return hasId(projectId) && *projectId == id; };
    for (const AreaWithProjects& area : areas) {
        const bool areaMatches = matchesQuery(area.name(), search);
        const auto& projects = area.projects();
        const bool qualifies =
            areaMatches || std::any_of(projects.begin(), projects.end(), [&](const ProjectWithSubprojects& p) {
                return matchesQuery(p.name(), search) || matchesAny(p.subprojects(), search);
            });
        if (!empty && !qualifies)
            continue;
        QList<const ProjectWithSubprojects*> kept;
        for (const ProjectWithSubprojects& project : projects) {
            if (empty || matchesQuery(project.name(), search) || areaMatches ||
                matchesAny(project.subprojects(), search))
                kept.append(&project);
        }
        if (!empty && !areaMatches && kept.isEmpty())
            continue;
        const QColor areaColor = locationRowColor(area.color(), accentColor);
        rows.append(LocationPickerRow{Kind::area, area.name(), LocationChoice::area(area.id()), 0,
                                      resolveMaterialIcon(area.icon()), areaColor,
                                      hasId(areaId) && *areaId == area.id() && !hasId(projectId)});
        for (const ProjectWithSubprojects* project : kept) {
            const QColor projectColor = locationRowColor(project->color(), areaColor);
            rows.append(LocationPickerRow{Kind::project, project->name(), LocationChoice::project(project->id()), 1, 0,
                                          projectColor, marks(project->id())});
            const bool projectMatches = matchesQuery(project->name(), search);
            for (const Project& sub : project->subprojects()) {
                if (!empty && !matchesQuery(sub.name(), search) && !projectMatches && !areaMatches)
                    continue;
                rows.append(LocationPickerRow{Kind::project, sub.name(), LocationChoice::project(sub.id()), 2, 0,
                                              locationRowColor(sub.color(), projectColor), marks(sub.id())});
            }
        }
    }
    return rows;
}

LocationPicker::LocationPicker(ProviderContainer& container, std::optional<QString> areaId,
                               std::optional<QString> projectId, std::function<void(const LocationChoice&)> onSelected,
                               QWidget* parent)
    : QWidget(parent)
    , m_areaId(std::move(areaId))
    , m_projectId(std::move(projectId))
    , m_onSelected(std::move(onSelected))
    , m_text(new TextController({}, this)) {
    setObjectName(QStringLiteral("locationPicker"));
    setAccessibleName(QStringLiteral("Location"));
    setFixedWidth(kLocationPickerPanelWidth + 2 * kShadowRoom);
    setMaximumHeight(kLocationPickerPanelMaxHeight + 2 * kShadowRoom);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kShadowRoom, kShadowRoom, kShadowRoom, kShadowRoom + 4);
    column->setSpacing(0);

    auto* header = new PickerHeader(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 10, 0);
    headerRow->addStretch(1);
    auto* close = new IconButton(kLocationPickerCloseGlyph, 18, QSize(28, 28), QStringLiteral("Close"), [this] {
        if (m_closeRoute)
            m_closeRoute();
    });
    close->setToolTip(QStringLiteral("Close"));
    headerRow->addWidget(close, 0, Qt::AlignVCenter);
    m_close = close;
    column->addWidget(header);
    column->addWidget(new Divider(this));

    m_search = new SearchField(
        m_text, nullptr,
        [this](const QString& text) {
            m_searchText = text;
            rebuild();
        },
        SearchField::Options{.hintText = QStringLiteral("Search…")}, nullptr);
    auto* searchBlock = new QWidget(this);
    auto* searchLayout = new QVBoxLayout(searchBlock);
    searchLayout->setContentsMargins(12, 10, 12, 10);
    searchLayout->addWidget(new SearchBox(m_search, searchBlock));
    column->addWidget(searchBlock);
    column->addWidget(new Divider(this));

    m_listBody = new QWidget;
    m_list = new QVBoxLayout(m_listBody);
    m_list->setContentsMargins(0, 6, 0, 6);
    m_list->setSpacing(0);
    m_scroll = makeLocationScrollArea(m_listBody, this);
    column->addWidget(m_scroll);
    m_state = new QLabel(this);
    m_state->setAlignment(Qt::AlignCenter);
    m_state->setWordWrap(true);
    m_state->setContentsMargins(12, 20, 12, 20);
    m_state->setFont(TextStyle::make(13, 400).font());
    column->addWidget(m_state);

    m_areas = watch(container, areasWithProjectsProvider, this,
                    [this](const AsyncValue<QList<AreaWithProjects>>& value) { showValue(value); });
}

LocationPicker::~LocationPicker() = default;

QList<QWidget*> LocationPicker::rowWidgets() const {
    QList<QWidget*> out;
    for (int i = 0; i < m_list->count(); ++i)
        if (QWidget* w = m_list->itemAt(i)->widget(); w && w->objectName() == QLatin1String("locationPickerRow"))
            out.append(w);
    return out;
}

QString LocationPicker::stateText() const {
    return m_state->isVisibleTo(this) ? m_state->text() : QString();
}

bool LocationPicker::showsSpinner() const {
    return m_spinner && m_spinner->isVisibleTo(this);
}

void LocationPicker::choose(const LocationPickerRow& row) {
    selectionFeedback();
    QPointer<LocationPicker> self = this;
    if (m_onSelected)
        m_onSelected(row.choice);
    if (self && m_closeRoute)
        m_closeRoute();
}

void LocationPicker::showValue(const AsyncValue<QList<AreaWithProjects>>& value) {
    m_value = value;
    rebuild();
}

void LocationPicker::rebuild() {
    if (!m_list)
        return; // the search field reports its first text before the list exists
    while (QLayoutItem* item = m_list->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_spinner = nullptr;
    m_rows.clear();
    m_state->hide();
    const AppColors& colors = AppColors::of(this);
    if (m_value.hasError() && !m_value.isLoading()) {
        m_state->setText(QStringLiteral("Error loading areas"));
        setLabelColor(m_state, warningRed);
        m_state->show();
        m_scroll->hide();
    } else if (const QList<AreaWithProjects>* areas = m_value.valuePtr()) {
        m_rows = locationPickerRows(*areas, m_searchText, m_areaId, m_projectId);
        for (const LocationPickerRow& row : m_rows) {
            auto* view = new LocationPickerRowView(
                row, [this, row] { choose(row); }, m_listBody);
            m_list->addWidget(view);
        }
        const bool inboxShown = !m_rows.isEmpty() && m_rows.front().kind == LocationPickerRow::Kind::inbox;
        const bool areaShown = std::any_of(m_rows.begin(), m_rows.end(), [](const LocationPickerRow& r) {
            return r.kind == LocationPickerRow::Kind::area;
        });
        if (!inboxShown && !areaShown) {
            m_state->setText(QStringLiteral("No matches found"));
            setLabelColor(m_state, colors.textSecondary);
            m_state->show();
            m_scroll->hide();
        } else {
            m_scroll->show();
        }
    } else {
        auto* spinner = new LoadingSpinner(24, 2.5, accentColor, m_listBody);
        m_spinner = spinner;
        m_list->addWidget(spinner, 0, Qt::AlignHCenter);
        m_scroll->show();
    }
    fitList();
}

void LocationPicker::fitList() {
    const int contentHeight = m_list->sizeHint().height();
    int fixed = 2 * kShadowRoom + 4;
    const QLayout* column = layout();
    for (int i = 0; i < column->count(); ++i) {
        QWidget* w = column->itemAt(i)->widget();
        if (w && w != m_scroll && w != m_state)
            fixed += w->sizeHint().height();
    }
    const int room = kLocationPickerPanelMaxHeight + 2 * kShadowRoom - fixed;
    m_scroll->setFixedHeight(std::max(0, std::min(contentHeight, room)));
    updateGeometry();
}

void LocationPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    const QRectF card = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
    paintLocationCard(p, card, kRadius, colors.surface, colors.border, 0.5, elevationShadow(8, 0.15));
}

QCoro::Task<std::optional<LocationChoice>> showAreaProjectMenu(ProviderContainer& container, QWidget* context,
                                                               QPoint globalPosition, std::optional<QString> areaId,
                                                               std::optional<QString> projectId) {
    OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return std::nullopt;
    auto chosen = std::make_shared<std::optional<LocationChoice>>();
    auto* picker = new LocationPicker(container, std::move(areaId), std::move(projectId),
                                      [chosen](const LocationChoice& choice) { *chosen = choice; });
    OverlayOptions options = OverlayHost::popupDefaults();
    options.decorated = false;
    const QPoint at = host->window()->mapFromGlobal(globalPosition);
    QPointer<Overlay> overlay = host->showPopup(picker, at, options);
    if (!overlay)
        co_return std::nullopt;
    picker->setCloseRoute([overlay] {
        if (overlay)
            overlay->close();
    });
    co_await qCoro(overlay.data(), &Overlay::finished);
    co_return *chosen;
}

} // namespace korvella

#include "shared/components/selection/selectable_list_item.h"

#include "core/state/provider_container.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/list_selection.h"
#include "shared/utils/motion_settings.h"

#include <QPainter>
#include <QVBoxLayout>

namespace korvella {

namespace {

// The tint over a selected row; pointer input goes through it to the row.
class SelectedCover : public QWidget {
public:
    explicit SelectedCover(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("selectedCover"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accentColor, 0.06));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

} // namespace

SelectableListItem::SelectableListItem(ProviderContainer& container, QWidget* row, Apply apply, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_row(row)
    , m_cover(new SelectedCover(this))
    , m_apply(std::move(apply)) {
    // The row lays itself out inside the item, so the item's sizes are the row's.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_row)
        layout->addWidget(m_row);
    m_cover->hide();
}

SelectableListItem::~SelectableListItem() = default;

void SelectableListItem::setItem(QString listKey, QString itemId, QString itemKind) {
    const bool sameKey = m_bound && listKey == m_listKey;
    const bool sameItem = sameKey && itemId == m_itemId;
    m_listKey = std::move(listKey);
    m_itemId = std::move(itemId);
    m_itemKind = std::move(itemKind);
    m_bound = true;
    if (!sameKey)
        m_selecting = m_container.listen(isSelectingProvider(m_listKey), [this](bool selecting) {
            applyState(selecting, m_container.read(isItemSelectedProvider({m_listKey, m_itemId})));
        });
    if (!sameItem)
        m_selected = m_container.listen(isItemSelectedProvider({m_listKey, m_itemId}), [this](bool selected) {
            applyState(m_container.read(isSelectingProvider(m_listKey)), selected);
        });
    applyState(m_container.read(isSelectingProvider(m_listKey)),
               m_container.read(isItemSelectedProvider({m_listKey, m_itemId})));
}

void SelectableListItem::applyState(bool selecting, bool selected) {
    SelectableRowState next;
    next.selectionMode = selecting;
    next.selected = selecting && selected;
    if (selecting) {
        next.onTap = [this] { toggle(); };
        next.onLongPress = [] {};
    } else {
        next.onLongPress = [this] { startSelection(); };
    }
    m_state = std::move(next);
    m_cover->setVisible(m_state.selected);
    m_cover->raise();
    if (m_apply)
        m_apply(m_state);
}

void SelectableListItem::startSelection() {
    // Long presses start selection with the platform's selection-start tick; the desktop has none.
    selectionFeedback();
    m_container.read(listSelectionsProvider.notifier()).startSelection(m_listKey, m_itemKind, m_itemId);
}

void SelectableListItem::toggle() {
    selectionFeedback();
    m_container.read(listSelectionsProvider.notifier()).toggleSelection(m_listKey, m_itemId);
}

void SelectableListItem::setTint(std::optional<QColor> tint) {
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

void SelectableListItem::paintEvent(QPaintEvent*) {
    if (!m_tint)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(*m_tint);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

void SelectableListItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_cover->setGeometry(rect());
}

} // namespace korvella

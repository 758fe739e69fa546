#pragma once

#include "core/state/subscription.h"
#include "shared/utils/list_selection.h"

#include <QList>
#include <QStringList>
#include <QWidget>

namespace korvella {

class AnimationController;
class IconButton;
class LoadingSpinner;
class ProviderContainer;
class SelectAllLink;

// The bar docked at the bottom of a list in selection mode: exit, "<n> selected" with "Select all" or
// "Deselect all", and one icon button per bulk action. While an action runs it shows "Processing…" and no
// buttons. The count and the link look at the ids the list shows (`allIds`): ids that left the list stay
// selected but are neither counted nor acted on.
class MultiSelectActionBar : public QWidget {
    Q_OBJECT
public:
    MultiSelectActionBar(ProviderContainer& container, QString listKey, QList<BulkAction> actions, QStringList allIds,
                         QWidget* parent = nullptr);
    ~MultiSelectActionBar() override;

    const QString& listKey() const { return m_listKey; }
    void setActions(QList<BulkAction> actions);
    void setAllIds(QStringList allIds);

    bool processing() const { return m_processing; }
    // The selected ids the list shows, in selection order.
    QStringList shownSelectedIds() const;
    QString countText() const;
    QString linkText() const;
    // How far the bar still sits below its place, as a fraction of its height (1 at creation, 0 when docked).
    double slideOffset() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void slideChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildButtons();
    void refresh();
    void relayout();
    void toggleAll();
    void run(int index);
    void setProcessing(bool on);

    ProviderContainer& m_container;
    QString m_listKey;
    QList<BulkAction> m_actions;
    QStringList m_allIds;
    QStringList m_selected;
    bool m_processing = false;
    IconButton* m_exit = nullptr;
    SelectAllLink* m_link = nullptr;
    LoadingSpinner* m_spinner = nullptr;
    QList<QWidget*> m_buttons;
    AnimationController* m_slide = nullptr;
    Subscription m_selection; // last: ends before the view goes
};

} // namespace korvella

#pragma once

#include "core/state/subscription.h"
#include "shared/utils/list_selection.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QShortcut;

namespace korvella {

class MultiSelectActionBar;
class ProviderContainer;

// The frame of a list that supports multi-select. While its list key is in selection mode the child keeps 64
// pixels free at its bottom, the MultiSelectActionBar lies over the bottom edge at full width, and Escape or a
// back navigation (the mouse's back button, Alt+Left, or interceptBack from the router) ends the mode instead
// of doing anything else. Outside selection mode it shows only the child.
class SelectionScaffold : public QWidget {
    Q_OBJECT
public:
    static constexpr int barInset = 64;

    SelectionScaffold(ProviderContainer& container, QString listKey, QList<BulkAction> actions, QStringList allIds,
                      QWidget* child, QWidget* parent = nullptr);
    ~SelectionScaffold() override;

    const QString& listKey() const { return m_listKey; }
    QWidget* child() const { return m_child; }
    // The bar while selection mode is on, else nullptr.
    MultiSelectActionBar* bar() const { return m_bar; }
    bool isSelecting() const { return m_bar != nullptr; }

    void setActions(QList<BulkAction> actions);
    // The ids the list shows, in display order: what "Select all" selects and what the actions act on.
    void setAllIds(QStringList allIds);
    const QStringList& allIds() const { return m_allIds; }

    // A back navigation: ends selection mode and answers true (held back), or answers false outside it.
    bool interceptBack();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setSelecting(bool on);
    void relayout();

    ProviderContainer& m_container;
    QString m_listKey;
    QList<BulkAction> m_actions;
    QStringList m_allIds;
    QWidget* m_child;
    QPointer<MultiSelectActionBar> m_bar;
    QWidget* m_barShadow = nullptr;
    QShortcut* m_escape = nullptr;
    Subscription m_selecting; // last: ends before the view goes
};

} // namespace korvella

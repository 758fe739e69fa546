#pragma once

#include "core/state/subscription.h"
#include "shared/components/search/pressable_control.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace korvella {

class ProviderContainer;

// One row of the compact drawer: icon, one-line label and count; accent icon and selection background while current.
class DrawerRow : public PressableControl {
    Q_OBJECT
public:
    struct Spec {
        char32_t icon = 0;
        char32_t activeIcon = 0;
        QString label;
        QString route;  // empty for rows with their own action
        bool current = false;
        std::optional<int> count;
        bool pinned = false;  // in the bottom bar, shown while it is being rearranged
        int indent = 0;
    };

    DrawerRow(Spec spec, std::function<void()> onTap, QWidget* parent = nullptr);
    const Spec& spec() const { return m_spec; }
    QSize sizeHint() const override { return {240, 44}; }
    QSize minimumSizeHint() const override { return {80, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Spec m_spec;
};

// The compact layout's navigation drawer: the account header, then every destination, the favorites, the areas
// with their projects, the saved filters, the scratch pad and the settings.
class CompactDrawer : public QWidget {
    Q_OBJECT
public:
    // `close` runs before a row navigates or acts.
    CompactDrawer(ProviderContainer& container, std::function<void()> close, QWidget* parent = nullptr);
    void setLocation(const QString& location);

    // The section titles as shown (upper case), top to bottom.
    QStringList sectionTitles() const;
    QList<DrawerRow*> rows() const;
    DrawerRow* rowLabelled(const QString& label) const;
    QWidget* areasBlock() const { return m_areasBlock; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    QWidget* buildAreasBlock(QWidget* parent);
    void navigate(const QString& route);

    ProviderContainer& m_container;
    std::function<void()> m_close;
    QString m_location;
    QWidget* m_header;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QWidget* m_body = nullptr;
    QWidget* m_areasBlock = nullptr;
    bool m_rebuildPending = false;
    Subscription m_config;
    Subscription m_counts;
    Subscription m_favorites;
    Subscription m_areas;
    Subscription m_filters;
    Subscription m_bar;
    Subscription m_editMode;
};

} // namespace korvella

#pragma once

#include "core/state/subscription.h"
#include "data/models/enumerations.h"
#include "shared/components/search/pressable_control.h"

#include <QString>

namespace korvella {

class AnimationController;
class ProviderContainer;

// The star of an item's header: filled in the accent while the item is a favorite, outlined otherwise; a press
// toggles it, and a failure shows an error toast while the button is still there.
class FavoriteToggleButton : public PressableControl {
    Q_OBJECT
public:
    static constexpr char32_t kFilledStar = 0xE5F9;
    static constexpr char32_t kOutlinedStar = 0xE5FD;

    FavoriteToggleButton(ProviderContainer& container, QString entityId, FavoriteType type, QWidget* parent = nullptr);

    bool isFavorited() const { return m_favorited; }
    // The star's size now: it grows from 0 to 1 after each switch.
    double iconScale() const;
    // What a press does; a menu entry standing in for the hidden star calls it too.
    void toggle();

    QSize sizeHint() const override { return {40, 40}; }
    QSize minimumSizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void show(bool favorited);

    ProviderContainer& m_container;
    QString m_entityId;
    FavoriteType m_type;
    bool m_favorited = false;
    bool m_shown = false;
    AnimationController* m_switch;
    Subscription m_watch;
};

} // namespace korvella

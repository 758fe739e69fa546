#pragma once

#include "core/state/provider_container.h"
#include "data/models/memory.h"
#include "shared/components/search/pressable_control.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace korvella {

class AnimationController;
class Overlay;
class RouteNavigator;
class VisibilityWatcher;

// The local flag the bar alone writes once it has shown a memory with its first-run highlight.
inline constexpr const char* kLookingBackFirstRunDoneKey = "looking_back_first_run_done";

// Today's memory as a slim bar in Today's list: its headline and the hero's title on one line; a tap opens the
// Looking Back sheet. It takes no room while there is no memory (none today, Looking Back off, loading, failed),
// marks the memory seen once more than half of it is on screen, and highlights its icon until a bar has been
// built with a memory once. Its entrance plays once, when it is placed.
class LookingBackBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSheetMaxWidth = 520;

    LookingBackBar(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~LookingBackBar() override;

    const std::optional<Memory>& memory() const { return m_memory; }
    bool firstRun() const { return m_firstRun; }
    bool entranceStarted() const { return m_entranceStarted; }
    // The entrance's progress through its curve: opacity, and the rest of the slide from 0.06 of the height.
    double entranceProgress() const;
    // What the bar's line reads: the headline, then "  ·  " and the hero's trimmed title when it has one.
    static QString lineText(const Memory& memory);
    char32_t leadingIcon() const;
    VisibilityWatcher* watcher() const { return m_watcher; }
    QWidget* panel() const { return m_panel; }
    // A tap: the sheet over the window, or nullptr without a memory.
    Overlay* open();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showMemory(std::optional<Memory> memory);
    void startEntrance();
    void markFirstRunDoneSoon();
    void onVisibleFraction(double fraction);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    std::optional<Memory> m_memory;
    bool m_firstRun = false;
    bool m_firstRunMarked = false;
    bool m_entranceStarted = false;
    AnimationController* m_entrance;
    QWidget* m_panel;
    VisibilityWatcher* m_watcher;
    Subscription m_memoryWatch;
};

} // namespace korvella

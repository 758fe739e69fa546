#pragma once

#include "core/async/timer.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

#include <memory>

namespace korvella {

// The timers of the assistant's views (the width save, the copy confirmation); tests give manual ones.
extern const Provider<TimerFactory*> assistantTimersProvider;

// The widest dock a window allows: half of it, kept within 360..720.
double aiChatMaxWidth(double windowWidth);
// The width the dock takes in a window: the stored width may exceed what the window leaves for the screen, so it is
// held to aiChatMaxWidth at layout time as well.
double aiChatDockWidth(double width, double windowWidth);

// The dock's width: 420 until the stored ai_chat_width (clamped to 360..720) is read; a resize is stored 300 ms
// after the last step.
class AiChatWidthNotifier : public Notifier<double> {
public:
    static constexpr double minWidth = 360;
    static constexpr double maxWidth = 720;
    static constexpr double initialWidth = 420;
    static constexpr const char* preferenceKey = "ai_chat_width";
    ~AiChatWidthNotifier() override;
    double build(Ref& ref) override;
    void load();
    void resize(double proposed, double windowWidth);

private:
    void save();
    std::unique_ptr<Timer> m_saveTimer;
    double m_pendingWidth = initialWidth;
};

extern const NotifierProvider<AiChatWidthNotifier> aiChatWidthProvider;

} // namespace korvella

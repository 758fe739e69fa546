#pragma once

#include "core/services/notification_service.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace korvella {

struct HotkeyPreset;

// The tray icon; available() is true only while an icon really exists.
class TrayService {
public:
    virtual ~TrayService() = default;
    virtual bool available() const = 0;
    virtual void setTooltip(const QString& text) = 0;
};

// Sound effects: initialize loads them once; a sound that cannot play is logged and skipped.
class AudioService {
public:
    virtual ~AudioService() = default;
    virtual QCoro::Task<> initialize() = 0;
    // Loads what playing needs when initialize() left it for later (start-up, after the first frame).
    virtual void load() {}
    // The short sound of a completed task.
    virtual void playBubble() = 0;
    // The sound of an achieved goal; the bubble when no sound is bundled for it.
    virtual void playGoalComplete() {}
    // The completion-sound switch: off plays nothing.
    virtual void setEnabled(bool enabled) { (void)enabled; }
    // Releases the player at quit; nothing plays afterwards.
    virtual QCoro::Task<> dispose() { co_return; }
};

// Plays nothing: the service of a container that start-up did not bind to the process's own.
class SilentAudioService final : public AudioService {
public:
    QCoro::Task<> initialize() override { co_return; }
    void playBubble() override {}
};

// The two global hotkeys and the tray icon; a failure is logged there and start-up goes on without them.
class QuickCaptureService {
public:
    virtual ~QuickCaptureService() = default;
    virtual QCoro::Task<> initialize(const HotkeyPreset& createTask, bool trayEnabled,
                                     const HotkeyPreset& scratchPad) = 0;
    // The tray icon once initialize has made one; null otherwise.
    virtual TrayService* tray() = 0;
};

// The desktop services start-up hands to the main window; each may be absent until it is built.
struct DesktopServices {
    std::shared_ptr<NotificationService> notifications;
    std::shared_ptr<AudioService> audio;
    std::shared_ptr<QuickCaptureService> quickCapture;
};

} // namespace korvella

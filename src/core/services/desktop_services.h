#pragma once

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

// Desktop notifications; initialize catches and logs its own failures.
class NotificationService {
public:
    virtual ~NotificationService() = default;
    virtual QCoro::Task<> initialize() = 0;
};

// Sound effects; initialize only marks the service ready.
class AudioService {
public:
    virtual ~AudioService() = default;
    virtual QCoro::Task<> initialize() = 0;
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

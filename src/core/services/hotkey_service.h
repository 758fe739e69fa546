#pragma once

#include "core/platform/global_hotkey_backend.h"
#include "core/services/hotkey_preset.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {

// Which shortcuts are registered right now; `supported` is false where the platform cannot grab keys at all.
struct HotkeyAvailability {
    bool scratchPadActive = false;
    bool createTaskActive = false;
    bool supported = true;
    friend bool operator==(const HotkeyAvailability&, const HotkeyAvailability&) = default;
};

// The two system-wide shortcuts; a refusal is logged with "[HotkeyService]" and the shortcut stays inactive.
class HotkeyService : public QObject {
    Q_OBJECT
public:
    // A null backend is a platform without global shortcuts.
    explicit HotkeyService(std::shared_ptr<GlobalHotkeyBackend> backend, QObject* parent = nullptr);
    ~HotkeyService() override;

    // Releases whatever this process still holds; on failure no shortcut is ever registered.
    void initialize();
    // Replaces the shortcut (the old one goes first); a given callback replaces the stored one, which the key
    // press reads when it comes.
    void registerCreateTask(const HotkeyPreset& preset, std::function<void()> callback = {});
    void registerScratchPad(const HotkeyPreset& preset, std::function<void()> callback = {});
    void unregisterCreateTask();
    void unregisterScratchPad();
    void dispose();

    bool initialized() const { return m_initialized; }
    HotkeyAvailability availability() const { return m_availability; }

signals:
    void availabilityChanged(const korvella::HotkeyAvailability& availability);

private:
    struct Slot {
        std::optional<QString> id;
        std::function<void()> callback;
    };
    enum class Which { createTask, scratchPad };
    void registerHotkey(Which which, const HotkeyPreset& preset, std::function<void()> callback);
    void unregisterHotkey(Which which);
    Slot& slot(Which which) { return which == Which::createTask ? m_createTask : m_scratchPad; }
    void setActive(Which which, bool active);
    void setAvailability(HotkeyAvailability availability);

    std::shared_ptr<GlobalHotkeyBackend> m_backend;
    bool m_initialized = false;
    Slot m_createTask;
    Slot m_scratchPad;
    HotkeyAvailability m_availability;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace korvella

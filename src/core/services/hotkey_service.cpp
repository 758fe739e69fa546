/*
 * Registers two global hotkeys, create-task and scratch-pad, with a platform backend and publishes
 * which of them are active. initialize must succeed before a registration has any effect. Both
 * hotkeys share one path, with a slot each for the backend id and the callback, and changes of
 * availability go out through setAvailability. Backend failures derived from std::exception are
 * logged, not passed on.
 */
#include "core/services/hotkey_service.h"

#include "core/log/log.h"

#include <QUuid>

namespace korvella {

HotkeyService::HotkeyService(std::shared_ptr<GlobalHotkeyBackend> backend, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend)) {}

HotkeyService::~HotkeyService() {
    *m_alive = false;
}

void HotkeyService::initialize() {
    if (m_initialized)
        return;
    try {
        if (!m_backend)
            throw HotkeysUnsupported("no global shortcuts on this platform");
        m_backend->unregisterAll();
        // Set only once the backend has cleared its old registrations. After a failure it stays
        // false, so registrations are ignored and initialize can be tried again.
        m_initialized = true;
        setAvailability({m_availability.scratchPadActive, m_availability.createTaskActive, true});
    } catch (const HotkeysUnsupported& error) {
        // Only this failure marks hotkeys as unsupported; the general handler below leaves the
        // availability as it was.
        logLine(QStringLiteral("[HotkeyService] initialize failed: ") + errorText(error) + QStringLiteral("\n"));
        setAvailability({false, false, false});
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[HotkeyService] initialize failed: ") + errorText(error) + QStringLiteral("\n"));
    }
}

void HotkeyService::registerCreateTask(const HotkeyPreset& preset, std::function<void()> callback) {
    registerHotkey(Which::createTask, preset, std::move(callback));
}

void HotkeyService::registerScratchPad(const HotkeyPreset& preset, std::function<void()> callback) {
    registerHotkey(Which::scratchPad, preset, std::move(callback));
}

void HotkeyService::unregisterCreateTask() {
    unregisterHotkey(Which::createTask);
}

void HotkeyService::unregisterScratchPad() {
    unregisterHotkey(Which::scratchPad);
}

void HotkeyService::registerHotkey(Which which, const HotkeyPreset& preset, std::function<void()> callback) {
    if (!m_initialized)
        return;
    // The old key is released first, so when the new one is rejected the slot ends up with no
    // hotkey, not the previous one.
    unregisterHotkey(which);
    Slot& target = slot(which);
    // An empty callback keeps the one stored earlier, so a key can be changed without passing its
    // action again.
    if (callback)
        target.callback = std::move(callback);
    GlobalHotkey hotkey{QUuid::createUuid().toString(QUuid::WithoutBraces), preset.physicalKey, preset.modifiers};
    try {
        // The press reads the callback stored when it comes, so one replaced later is the one that runs.
        m_backend->registerHotkey(hotkey, [this, which, alive = std::weak_ptr<bool>(m_alive)] {
            // The weak pointer does not prolong the service's life; once it has expired, the press
            // returns before touching this.
            if (!alive.lock())
                return;
            // Copied, so a callback that registers its own hotkey anew does not destroy the
            // function that is running.
            const auto callback = slot(which).callback;
            if (callback)
                callback();
        });
        target.id = hotkey.id;
        setActive(which, true);
    } catch (const std::exception& error) {
        const QString name = which == Which::createTask ? QStringLiteral("create-task") : QStringLiteral("scratch-pad");
        logLine(QStringLiteral("[HotkeyService] ") + name + QStringLiteral(" hotkey (") + preset.label +
                QStringLiteral(") rejected by OS — likely in use by another app. Continuing without it. ") +
                errorText(error));
        target.id.reset();
        setActive(which, false);
    }
}

void HotkeyService::unregisterHotkey(Which which) {
    Slot& target = slot(which);
    if (!target.id)
        return;
    try {
        m_backend->unregisterHotkey(*target.id);
    } catch (const std::exception& error) {
        logLine((which == Which::createTask ? QStringLiteral("[HotkeyService] unregister create-task failed: ")
                                            : QStringLiteral("[HotkeyService] unregister scratch-pad failed: ")) +
                errorText(error));
    }
    // Cleared even when the backend threw, so the slot counts as free and a later registration
    // starts afresh.
    target.id.reset();
    setActive(which, false);
}

void HotkeyService::dispose() {
    if (m_backend) {
        try {
            m_backend->unregisterAll();
        } catch (const std::exception& error) {
            logLine(QStringLiteral("[HotkeyService] dispose unregisterAll failed: ") + errorText(error));
        }
    }
    // Registrations are ignored from here until initialize succeeds again. The slots lose their
    // callbacks too, while the supported flag is kept.
    m_initialized = false;
    m_createTask = {};
    m_scratchPad = {};
    setAvailability({false, false, m_availability.supported});
}

// Rebinding an active hotkey passes here twice, so listeners see it go inactive and then active.
void HotkeyService::setActive(Which which, bool active) {
    HotkeyAvailability next = m_availability;
    (which == Which::createTask ? next.createTaskActive : next.scratchPadActive) = active;
    setAvailability(next);
}

void HotkeyService::setAvailability(HotkeyAvailability availability) {
    if (availability == m_availability)
        return;
    m_availability = availability;
    emit availabilityChanged(m_availability);
}

} // namespace korvella

#pragma once

#include "data/models/enum_traits.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

namespace korvella {

// The tone of a toast; it chooses the leading icon.
enum class ToastTone { info, success, warning, error, destructive };
template <> struct EnumTraits<ToastTone> {
    static constexpr std::string_view typeName = "ToastTone";
    static constexpr std::array<std::string_view, 5> names{"info", "success", "warning", "error", "destructive"};
};

// The optional button of a toast: none, "Retry", "Undo" (with the countdown ring) or "View".
class ToastAction {
public:
    enum class Kind { none, retry, undo, view };

    static const ToastAction& none();
    static ToastAction retry(std::function<void()> onRetry) {
        return {Kind::retry, std::move(onRetry), QStringLiteral("Retry")};
    }
    static ToastAction undo(std::function<void()> onUndo) { return {Kind::undo, std::move(onUndo), {}}; }
    static ToastAction view(std::function<void()> onView) {
        return {Kind::view, std::move(onView), QStringLiteral("View")};
    }

    Kind kind() const { return m_kind; }
    const std::function<void()>& callback() const { return m_callback; }
    // Stored for retry and view; the view shows its own fixed texts.
    const QString& label() const { return m_label; }

private:
    ToastAction(Kind kind, std::function<void()> callback, QString label)
        : m_kind(kind)
        , m_callback(std::move(callback))
        , m_label(std::move(label)) {}

    Kind m_kind;
    std::function<void()> m_callback;
    QString m_label;
};

// One short message on the toast channel. Every toast made has its own id and is equal only to itself, so a
// toast with the same text as the previous one is still a new toast with its own entry and full duration.
class Toast {
public:
    static constexpr std::chrono::milliseconds defaultDuration{4000};

    explicit Toast(QString message, ToastTone tone = ToastTone::success, ToastAction action = ToastAction::none(),
                   std::chrono::milliseconds duration = defaultDuration);

    const QString& message() const { return m_message; }
    ToastTone tone() const { return m_tone; }
    const ToastAction& action() const { return m_action; }
    std::chrono::milliseconds duration() const { return m_duration; }
    std::uint64_t id() const { return m_id; }

    bool operator==(const Toast& other) const { return m_id == other.m_id; }

private:
    QString m_message;
    ToastTone m_tone;
    ToastAction m_action;
    std::chrono::milliseconds m_duration;
    std::uint64_t m_id;
};

} // namespace korvella

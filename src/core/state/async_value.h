#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace korvella {

// Loading, data or error of an asynchronous value; keeps the last data while reloading.
template <class T> class AsyncValue {
public:
    using ValueType = T;

    AsyncValue()
        : m_loading(true) {}

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value) {
        AsyncValue v;
        v.m_loading = false;
        v.m_value.emplace(std::move(value));
        return v;
    }
    static AsyncValue error(std::exception_ptr error, QString message = {}) {
        AsyncValue v;
        v.m_loading = false;
        v.m_error = std::move(error);
        v.m_message = message.isEmpty() ? messageOf(v.m_error) : std::move(message);
        return v;
    }

    // This state carrying the data of `previous`, so a reload or a failed reload
    // still shows what was there.
    AsyncValue withPrevious(const AsyncValue& previous) const {
        AsyncValue v = *this;
        if (!v.m_value && previous.m_value)
            v.m_value = previous.m_value;
        return v;
    }

    bool isLoading() const { return m_loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return static_cast<bool>(m_error); }
    // Loading again while earlier data is still shown.
    bool isRefreshing() const { return m_loading && m_value.has_value(); }

    // The data, or nullptr when there is none yet.
    const T* valuePtr() const { return m_value ? &*m_value : nullptr; }
    // The same, for an owner editing its state in place (NotifierBase::editState).
    T* mutableValuePtr() { return m_value ? &*m_value : nullptr; }
    // The data (also the kept data while loading or after a failed reload).
    // Throws the error, or std::logic_error while nothing has loaded.
    const T& value() const {
        if (m_value)
            return *m_value;
        if (m_error)
            std::rethrow_exception(m_error);
        throw std::logic_error("AsyncValue has no value yet");
    }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }

    std::exception_ptr error() const { return m_error; }
    const QString& errorMessage() const { return m_message; }

    // Visits the state: an error first, then data (also while refreshing), else loading.
    template <class OnData, class OnLoading, class OnError>
    decltype(auto) when(OnData&& onData, OnLoading&& onLoading, OnError&& onError) const {
        if (m_error && !m_loading)
            return onError(m_error, m_message);
        if (m_value)
            return onData(*m_value);
        return onLoading();
    }

    friend bool operator==(const AsyncValue& a, const AsyncValue& b) {
        return a.m_loading == b.m_loading && a.m_error == b.m_error && a.m_value == b.m_value;
    }

private:
    static QString messageOf(const std::exception_ptr& error) {
        if (!error)
            return {};
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
        }
        return QStringLiteral("Unknown error");
    }

    std::optional<T> m_value;
    std::exception_ptr m_error;
    QString m_message;
    bool m_loading = true;
};

} // namespace korvella

#include "core/network/app_failure.h"

namespace korvella {

AppFailure AppFailure::from(const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const ApiError& apiError) {
        return fromApiError(apiError);
    } catch (const AppFailure& failure) {
        return failure;
    } catch (...) {
    }
    return UnknownFailure();
}

AppFailure AppFailure::fromApiError(const ApiError& error) {
    const auto& status = error.statusCode();
    if (!status) {
        if (error.isOfflineQueued()) {
            return OfflineSavedFailure();
        }
        if (!error.isNetworkError()) {
            return NetworkFailure(error.message());
        }
        if (error.message().contains(QLatin1String("timed out"))) {
            return NetworkFailure(QStringLiteral("Request timed out. Please try again."));
        }
        return NetworkFailure(QStringLiteral("No internet connection. Please check your network."));
    }
    const int code = *status;
    switch (code) {
    case 400:
    case 422:
        return ValidationFailure(error.message());
    case 401:
        return AuthFailure(QStringLiteral("Your session has expired. Please log in again."));
    case 403:
        return AuthFailure(QStringLiteral("You don't have permission to perform this action."));
    case 404:
        return NotFoundFailure(error.message());
    case 409: {
        std::optional<QString> details;
        if (const auto& data = error.data()) {
            details = data->is_string() ? QString::fromStdString(data->get<std::string>())
                                        : QString::fromStdString(data->dump());
        }
        return ConflictFailure(error.message(), std::move(details));
    }
    case 429:
        return RateLimitedFailure();
    default:
        break;
    }
    if (code >= 500 && code <= 599) {
        return ServerFailure(error.message());
    }
    return UnknownFailure(error.message());
}

bool isOfflineQueuedError(const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const ApiError& apiError) {
        return apiError.isOfflineQueued();
    } catch (...) {
    }
    return false;
}

} // namespace korvella

/*
 * Works out where a navigation ends from the sign-in status and the onboarding state.
 * globalRedirect gives at most one hop and keeps no state; resolveRedirects asks it again after
 * each hop, falling back to the matched route's own redirect, until nothing moves the location.
 * Signed out, /home becomes /login, where the next pass finds no global rule.
 */
#include "app/app_redirect.h"

#include "app/route_table.h"
#include "core/log/log.h"

namespace korvella {

std::optional<QString> globalRedirect(const RedirectInputs& in, const QString& loc) {
    const QString root = QStringLiteral("/");
    const QString today = QStringLiteral("/tasks/today");
    const QString onboarding = QStringLiteral("/onboarding");
    const bool signedIn = in.status == AuthStatus::authenticated;
    // Onboarding state loaded for another user counts as not loaded, so the previous user's result
    // is not applied after a switch.
    const bool ready =
        signedIn && in.onboarding && !in.onboarding->forUserId.isEmpty() && in.onboarding->forUserId == in.userId;
    const bool completed = ready && in.onboarding->completed;
    auto stayOr = [&loc](const QString& target) -> std::optional<QString> {
        return target == loc ? std::nullopt : std::optional<QString>(target);
    };

    if (in.status == AuthStatus::unknown)
        return stayOr(root);
    if (loc == root) {
        if (!signedIn)
            return QStringLiteral("/login");
        // Stays at the root until this user's onboarding state is there; the sign-in pages send a
        // signed-in user here for the same wait.
        if (!ready)
            return std::nullopt;
        return completed ? today : onboarding;
    }
    const bool authPage = loc == QLatin1String("/login") || loc == QLatin1String("/register");
    if (!signedIn && !authPage)
        return QStringLiteral("/login");
    if (signedIn && authPage) {
        if (!ready)
            return root;
        return completed ? today : onboarding;
    }
    if (signedIn && ready && !completed && loc != onboarding)
        return onboarding;
    if (signedIn && completed && loc == onboarding)
        return today;
    if (loc == QLatin1String("/home") || loc == QLatin1String("/tasks"))
        return today;
    return std::nullopt;
}

QString resolveRedirects(const RedirectInputs& inputs, const QString& location, int maxRedirects) {
    QString current = location;
    for (int redirects = 0; redirects <= maxRedirects; ++redirects) {
        std::optional<QString> next = globalRedirect(inputs, routeTable::pathOf(current));
        if (!next) {
            const auto match = routeTable::match(current);
            if (match && !match->route->redirectTo.isEmpty())
                next = match->route->redirectTo;
        }
        if (!next || *next == current)
            return current;
        // With 5 allowed, a sixth pass still checks whether the location has settled, but a sixth
        // hop is not taken.
        if (redirects == maxRedirects)
            break;
        current = *next;
    }
    logLine(QStringLiteral("[Router] too many redirects from ") + location);
    return current;
}

} // namespace korvella

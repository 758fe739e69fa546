/*
 * Connects calendar accounts to a user and serves their accounts, calendars, events and
 * preferences from a GoogleCalendarStore. Connecting runs in steps: the signed-in client asks for
 * a link, the store records a state with the user and flags, and the browser opens the consent
 * page with that state. Posting the page's form checks the address, consumes the state and
 * connects the account. The consent routes are open, so the state is all that ties them to a user.
 * The helpers above the routes check query parameters and build the HTML pages.
 */
#include "account_rules.h"
#include "body_reader.h"
#include "calendar.h"
#include "google_calendar_store.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"
#include "user_store.h"

#include <memory>

namespace korvella::server {
namespace {

// Serves as the route, the link given to the client and the form's action, which have to agree.
constexpr const char* kConsentPath = "/calendar/google/consent";
constexpr const char* kHtmlContentType = "text/html; charset=utf-8";
// The most of a typed address a page shows back.
constexpr std::size_t kMostEchoedBytes = 320;

// An absent parameter and an empty one get the same 400. What is left must still pass
// checkShortText.
std::string calendarParam(const httplib::Request& req, const char* name) {
    const std::string text = req.has_param(name) ? req.get_param_value(name) : std::string();
    if (text.empty())
        throw HttpError(400, std::string(name) + " is required");
    checkShortText(text, name);
    return text;
}

// "yyyy-MM-ddTHH:mm:ss.zzzZ", as the client writes a range's ends.
std::int64_t calendarInstantParam(const httplib::Request& req, const char* name) {
    const std::string text = req.has_param(name) ? req.get_param_value(name) : std::string();
    // The length is tested first, which keeps the indexes after it in range.
    // 2030-05-01T00:00:00.000Z has the 24 characters wanted; the same time without milliseconds
    // has 20 and is refused. Only the separators are tested here, and the rest is left to
    // parseIsoInstant.
    const bool shaped = text.size() == 24 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':' &&
                        text[16] == ':' && text[19] == '.' && text[23] == 'Z';
    const auto instant = shaped ? parseIsoInstant(text) : std::nullopt;
    if (!instant)
        throw HttpError(400, std::string(name) + " must be a UTC time written yyyy-MM-ddTHH:mm:ss.sssZ");
    return *instant;
}

// Absent means false, while a value other than exactly "true" or "false" is a 400, so a misspelled
// flag is not silently taken as off.
bool calendarFlagParam(const httplib::Request& req, const char* name) {
    if (!req.has_param(name))
        return false;
    const std::string text = req.get_param_value(name);
    if (text != "true" && text != "false")
        throw HttpError(400, std::string(name) + " must be true or false");
    return text == "true";
}

// Covers text placed between tags as well as inside quoted attributes, which is why both kinds of
// quote are replaced. Each input character is handled once, so "<" becomes "&lt;" and its
// ampersand is not escaped again.
std::string htmlEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A typed text fit to show back: valid UTF-8 of bounded length, else nothing.
std::string echoable(const std::string& text) {
    return text.size() <= kMostEchoedBytes && isValidUtf8(text) ? text : std::string();
}

// The title is escaped here but the body is inserted as markup, so callers must run any outside
// text through htmlEscaped before it goes into the body.
void sendPage(httplib::Response& res, int status, const std::string& title, const std::string& body) {
    res.status = status;
    // The state rides in the address: never cached, framed or passed on as a referrer.
    res.set_header("Cache-Control", "no-store");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Frame-Options", "DENY");
    // Nothing may load except inline styles, which the page's own style element needs. form-action
    // is named because default-src does not cover it; 'self' still lets the consent form post back
    // to this server.
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    res.set_content("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
                        htmlEscaped(title) +
                        "</title><style>body{font-family:sans-serif;max-width:28rem;margin:4rem auto;padding:0 1rem;"
                        "color:#1f2933}label{display:block;margin:1rem 0 .25rem}input{width:100%;padding:.5rem;"
                        "box-sizing:border-box}button{margin-top:1rem;padding:.5rem 1.5rem}.error{color:#b42318}"
                        "</style></head><body>" +
                        body + "</body></html>\n",
                    kHtmlContentType);
}

// One answer for a state not found on opening the page, not found on posting the form, or gone by
// the time it is consumed.
void sendStatePage(httplib::Response& res) {
    sendPage(res, 400, "Link expired",
             "<h1>This link can no longer be used</h1><p>It has expired or was already used. Start the connection "
             "again from Korvella.</p>");
}

// Used for the first showing, with email and error empty, and again after a refused address. The
// hidden field carries the state into the POST, which has no other way to find the consent. The
// state, email and error are escaped here, so callers pass them raw.
void sendConsentForm(httplib::Response& res, int status, const std::string& state,
                     const GoogleCalendarStore::ConsentState& consent, const std::string& email,
                     const std::string& error) {
    std::string body =
        consent.forceReauth ? "<h1>Reconnect your calendar account</h1>" : "<h1>Connect a calendar account</h1>";
    body += std::string("<p>Korvella asks to ") + (consent.readOnly ? "read" : "read and change") +
            " your calendars and events. This is the local stand-in of the calendar provider: no outside "
            "service is reached.</p>";
    if (!error.empty())
        body += "<p class=\"error\" role=\"alert\">" + htmlEscaped(error) + "</p>";
    body += std::string("<form method=\"post\" action=\"") + kConsentPath +
            "\"><input type=\"hidden\" name=\"state\" value=\"" + htmlEscaped(state) +
            "\"><label for=\"email\">Account e-mail address</label><input id=\"email\" name=\"email\" type=\"email\" "
            "autocomplete=\"email\" required value=\"" +
            htmlEscaped(email) + "\"><button type=\"submit\">Allow</button></form>";
    sendPage(res, status, "Connect a calendar account", body);
}

} // namespace

void registerGoogleCalendarRoutes(Router& router) {
    ServerContext& ctx = router.context();
    // Shared by the handlers, so the store stays alive as long as a route still holds it.
    auto store = std::make_shared<GoogleCalendarStore>(ctx);
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    using Auth = const AuthContext&;

    router.user(Method::Get, "/calendar/google/accounts",
                [store](Req, Res res, Auth auth) { sendJson(res, 200, store->accounts(auth.userId)); });
    router.user(Method::Get, "/calendar/google/calendars",
                [store](Req, Res res, Auth auth) { sendJson(res, 200, store->calendars(auth.userId)); });
    router.user(Method::Get, "/calendar/google/events", [store](Req req, Res res, Auth auth) {
        const std::string accountId = calendarParam(req, "account_id");
        const std::string calendarId = calendarParam(req, "calendar_id");
        const std::int64_t from = calendarInstantParam(req, "time_min");
        const std::int64_t to = calendarInstantParam(req, "time_max");
        // An empty range is refused along with a reversed one: equal ends give 400.
        if (to <= from)
            throw HttpError(400, "time_max must come after time_min");
        sendJson(res, 200, store->events(auth.userId, accountId, calendarId, from, to));
    });
    router.user(Method::Get, "/calendar/preferences",
                [store](Req, Res res, Auth auth) { sendJson(res, 200, store->preferences(auth.userId)); });
    router.user(Method::Put, "/calendar/preferences", [store](Req req, Res res, Auth auth) {
        sendJson(res, 200, store->putPreference(auth.userId, parseJsonObject(req)));
    });
    // The account to disconnect comes from the query, not from the body, which only has to parse.
    router.user(Method::Delete, "/calendar/google/disconnect", [store](Req req, Res res, Auth auth) {
        (void)parseJsonObject(req);
        store->disconnect(auth.userId, calendarParam(req, "account_id"));
        res.status = 204;
    });
    // Answers the address as JSON instead of redirecting. Only the state goes into the link; the
    // user and both flags are kept with the state and read back from the store.
    router.user(Method::Get, "/calendar/google/connect", [&ctx, store](Req req, Res res, Auth auth) {
        const bool readOnly = calendarFlagParam(req, "read_only");
        const bool forceReauth = calendarFlagParam(req, "force_reauth");
        const std::string state = store->createConsentState(auth.userId, readOnly, forceReauth);
        // This server's own page: the client opens it in the browser (http only on loopback).
        sendJson(res, 200, Json{{"url", ctx.baseUrl + kConsentPath + "?state=" + state}});
    });

    // The consent page needs no token: its state names the user and the flags.
    router.open(Method::Get, kConsentPath, [store](Req req, Res res) {
        // Opening the page looks the state up without consuming it, so a reload shows the form
        // again while the state lasts.
        const std::string state = req.has_param("state") ? req.get_param_value("state") : std::string();
        const auto consent = store->findConsentState(state);
        if (!consent) {
            sendStatePage(res);
            return;
        }
        sendConsentForm(res, 200, state, *consent, {}, {});
    });
    router.open(Method::Post, kConsentPath, [store](Req req, Res res) {
        httplib::Params form;
        // A posted HTML form is encoded like a query string by default, so the library's query
        // parser reads it.
        httplib::detail::parse_query_text(req.body, form);
        // A missing field reads as empty text, and then goes through the same checks as one sent
        // empty.
        const auto field = [&form](const char* name) {
            const auto it = form.find(name);
            return it == form.end() ? std::string() : it->second;
        };
        const std::string state = field("state");
        const auto consent = store->findConsentState(state);
        if (!consent) {
            sendStatePage(res);
            return;
        }
        // The raw text is kept beside the normalised one, so that a refused form shows what the
        // user typed and not the rewritten address.
        const std::string typed = field("email");
        const std::string email = UserStore::normaliseEmail(typed);
        try {
            // Thrown as an HttpError so that it takes the same path as a refusal by checkEmail:
            // the catch below puts the message on the form and not in a plain error answer.
            if (!isValidUtf8(email))
                throw HttpError(400, "Please enter a valid email address");
            checkEmail(email);
        } catch (const HttpError& e) {
            // The state stays usable, so the form can be sent again.
            sendConsentForm(res, 400, state, *consent, echoable(typed), e.what());
            return;
        }
        // Consumed only now that the address has passed, since consuming it earlier would make a
        // typing mistake cost the user the link. The result is checked again because the state may
        // have expired or been used by another post since the lookup above.
        const auto consumed = store->consumeConsentState(state);
        if (!consumed) {
            sendStatePage(res);
            return;
        }
        // The user and the access flag come from the consumed state, so extra form fields have no
        // effect on them.
        store->connectAccount(consumed->userId, email, consumed->readOnly);
        sendPage(res, 200, "Connected",
                 "<h1>Connected. You can return to Korvella.</h1><p>Connected account: " +
                     htmlEscaped(echoable(email)) + "</p>");
    });
}

} // namespace korvella::server

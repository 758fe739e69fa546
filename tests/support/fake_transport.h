#pragma once

#include "core/network/http_transport.h"
#include "core/network/transport_failure.h"

#include <QList>

#include <deque>
#include <functional>
#include <variant>

namespace korvella::test {

// A transport that answers from a script and records every request it was given.
class FakeTransport final : public HttpTransport {
public:
    using Outcome = std::variant<HttpResponse, TransportFailureKind>;
    using Handler = std::function<QCoro::Task<HttpResponse>(const HttpRequest&)>;

    static HttpResponse answer(int status, Json body = nullptr, HttpHeaders headers = {}) {
        HttpResponse response;
        response.statusCode = status;
        response.data = std::move(body);
        response.headers = std::move(headers);
        return response;
    }

    // Outcomes used one per request, in order; the last one repeats.
    void script(std::vector<Outcome> outcomes) {
        m_outcomes.assign(outcomes.begin(), outcomes.end());
        m_handler = nullptr;
    }
    // Full control, for answers that must wait.
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const Handler& handler() const { return m_handler; }

    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        sent.append(request);
        if (m_handler) {
            HttpResponse handled = co_await m_handler(request);
            co_return asSent(request, std::move(handled));
        }
        if (m_outcomes.empty()) {
            co_return asSent(request, answer(200, Json::object()));
        }
        Outcome outcome = m_outcomes.front();
        if (m_outcomes.size() > 1) {
            m_outcomes.pop_front();
        }
        if (auto* kind = std::get_if<TransportFailureKind>(&outcome)) {
            throw TransportFailure(request, *kind, QStringLiteral("scripted"));
        }
        co_return asSent(request, std::get<HttpResponse>(outcome));
    }

    // A scripted answer as the network transport hands it over: a raw one's 2xx body as its bytes, not decoded.
    static HttpResponse asSent(const HttpRequest& request, HttpResponse response) {
        if (request.responseKind != ResponseKind::raw || response.statusCode < 200 || response.statusCode > 299 ||
            !response.body.isEmpty()) {
            return response;
        }
        if (!response.data.is_null()) {
            response.body = QByteArray::fromStdString(response.data.is_string() ? response.data.get<std::string>()
                                                                                : response.data.dump());
        }
        response.data = nullptr;
        return response;
    }

    int countFor(const QString& path) const {
        int n = 0;
        for (const auto& request : sent) {
            n += request.pathPart() == path ? 1 : 0;
        }
        return n;
    }

    QList<HttpRequest> sent;

private:
    std::deque<Outcome> m_outcomes;
    Handler m_handler;
};

} // namespace korvella::test

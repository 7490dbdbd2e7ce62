#pragma once

#include "TazelKit/Support/HttpRequest.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tazel::test {

// An HTTP server on 127.0.0.1 (an ephemeral port) for integration tests of HTTP clients. It
// answers every request with a scripted response: status, headers, and a body made of steps
// (send bytes, wait for a gate the test opens, pause, drop the connection). It records every
// request it received. Requests are served on the server's own threads; the test's thread only
// scripts, opens gates and reads what was recorded (all thread-safe).
//
//     LoopbackHttpServer server;
//     auto gate = server.makeGate();
//     server.respond("/v1/messages", {200, {{"Content-Type", "text/event-stream"}},
//                                     {Step::send("data: a\n\n"), Step::waitFor(gate), Step::drop()}});
//     ... send to server.url("/v1/messages"); pump until the first chunk arrived; gate->open(); ...
class LoopbackHttpServer {
public:
    // Opened by the test to let a waiting response go on. Every gate opens when the server stops.
    class Gate {
    public:
        void open();
        bool isOpen() const;
        // Blocks a server thread until the gate opens.
        void wait() const;

    private:
        struct State;
        friend class LoopbackHttpServer;
        explicit Gate(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    struct Step {
        enum class Kind { send, waitFor, pause, drop };
        Kind kind;
        QByteArray bytes;
        std::shared_ptr<Gate> gate;
        std::chrono::milliseconds duration{0};

        static Step send(QByteArray bytes) { return {Kind::send, std::move(bytes), nullptr, {}}; }
        static Step waitFor(std::shared_ptr<Gate> gate) { return {Kind::waitFor, {}, std::move(gate), {}}; }
        // A real pause; for slow bodies whose timing does not decide the outcome of a test.
        static Step pause(std::chrono::milliseconds duration) { return {Kind::pause, {}, nullptr, duration}; }
        // Closes the connection at once, leaving the response unfinished.
        static Step drop() { return {Kind::drop, {}, nullptr, {}}; }
    };

    struct Response {
        int status = 200;
        HttpHeaders headers;
        std::vector<Step> body;
        // Chunked transfer encoding (the default), or a Content-Length of `declaredLength` (by
        // default the number of bytes the steps send).
        bool chunked = true;
        std::optional<qint64> declaredLength = std::nullopt;

        static Response text(int status, QByteArray body, QByteArray contentType = "text/plain");
    };

    struct Request {
        QByteArray method;
        QByteArray path; // without the query
        QByteArray query;
        HttpHeaders headers;
        QByteArray body;

        std::optional<QByteArray> header(const QByteArray& name) const { return headerValue(headers, name); }
    };

    using Handler = std::function<Response(const Request&)>;

    LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
    ~LoopbackHttpServer();

    int port() const;
    // "http://127.0.0.1:<port>" followed by the path (and query).
    QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const;

    // The response for requests to `path` (any method); other paths get 404.
    void respond(const QByteArray& path, Response response);
    // Computes every response (overrides `respond`).
    void setHandler(Handler handler);

    std::shared_ptr<Gate> makeGate();

    std::vector<Request> requests() const;
    // The requests to one path, in the order they came.
    std::vector<Request> requestsTo(const QByteArray& path) const;
    int requestCount() const;
    // Responses whose steps all ran (or that ended by a drop step or a stop).
    int finishedResponses() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tazel::test

/*
 * Runs an httplib server on a background thread and plays scripted responses to whatever it
 * receives. Each request is recorded, matched to a response by the handler or the route table, and
 * then sent either as one finished body or step by step through a content provider. Test and
 * server threads share the state in Impl under one mutex, with atomics for the counters and flags
 * read outside it. Shutdown raises the stopping flag, opens the gates and only then stops and
 * joins, since a worker blocked at a gate would hold up the join.
 */
#include "tests/Common/LoopbackHttpServer.h"

#include <httplib.h>

#include <QHash>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>

namespace tazel::test {

// Held by shared pointer, so the mutex and condition stay alive as long as a gate uses them.
struct LoopbackHttpServer::Gate::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool open = false;
};

void LoopbackHttpServer::Gate::open() {
    {
        const std::lock_guard lock(state_->mutex);
        state_->open = true;
    }
    // Notifies after the lock is released, so woken threads need not queue for it. A gate has no
    // way to close again, so opening it twice changes nothing.
    state_->changed.notify_all();
}

bool LoopbackHttpServer::Gate::isOpen() const {
    const std::lock_guard lock(state_->mutex);
    return state_->open;
}

void LoopbackHttpServer::Gate::wait() const {
    std::unique_lock lock(state_->mutex);
    // The predicate covers a gate opened before the wait began, which returns at once, and
    // spurious wake-ups.
    state_->changed.wait(lock, [&] { return state_->open; });
}

// One send step with chunking off, which serve turns into a single body with a Content-Length.
LoopbackHttpServer::Response LoopbackHttpServer::Response::text(int status, QByteArray body,
                                                                QByteArray contentType) {
    Response response;
    response.status = status;
    response.headers = {{"Content-Type", std::move(contentType)}};
    response.body = {Step::send(std::move(body))};
    response.chunked = false;
    return response;
}

struct LoopbackHttpServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<bool> stopping = false;
    std::atomic<bool> listenEnded = false;

    // Guards the routes, handler, requests and gates. Not recursive, so it must not be held while
    // calling code that may come back into the server.
    mutable std::mutex mutex;
    QHash<QByteArray, Response> routes;
    Handler handler;
    std::vector<Request> requests;
    std::vector<std::shared_ptr<Gate>> gates;
    std::atomic<int> finished = 0;

    Response responseFor(const Request& request) {
        Handler current;
        {
            const std::lock_guard lock(mutex);
            if (!handler) {
                const auto it = routes.constFind(request.path);
                // Paths must match exactly, and the response is copied out so that a later respond
                // call cannot change it while it is being sent.
                return it != routes.cend() ? *it : Response::text(404, "not found");
            }
            current = handler;
        }
        return current(request); // unlocked: a handler may make gates
    }

    // Runs the steps in order, writing through `write`; false when the connection is to drop.
    bool runSteps(const std::vector<Step>& steps, const std::function<bool(const QByteArray&)>& write) {
        for (const Step& step : steps) {
            // Checked before each step, so a worker released from a gate by the destructor sends
            // nothing more.
            if (stopping) {
                return false;
            }
            switch (step.kind) {
            case Step::Kind::send:
                // Empty sends are skipped, because a zero-length write carries no data for the
                // client. A failed write means that the client has gone, which ends the script.
                if (!step.bytes.isEmpty() && !write(step.bytes)) {
                    return false;
                }
                break;
            case Step::Kind::waitFor:
                step.gate->wait();
                break;
            case Step::Kind::pause:
                // A stop does not cut this sleep short, so the destructor can wait for the rest of
                // it.
                std::this_thread::sleep_for(step.duration);
                break;
            case Step::Kind::drop:
                return false;
            }
        }
        // A stop during the last step also counts as a drop, so the client sees a broken response
        // and not a complete one.
        return !stopping;
    }

    void serve(const httplib::Request& raw, httplib::Response& out) {
        Request request;
        request.method = QByteArray::fromStdString(raw.method);
        request.path = QByteArray::fromStdString(raw.path);
        const QByteArray target = QByteArray::fromStdString(raw.target);
        // Cut from the raw target, so escapes stay as sent: "/a?q=%20" gives "q=%20". Without a
        // question mark the query stays empty.
        if (const qsizetype question = target.indexOf('?'); question >= 0) {
            request.query = target.mid(question + 1);
        }
        for (const auto& [name, value] : raw.headers) {
            request.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
        }
        request.body = QByteArray::fromStdString(raw.body);
        {
            // Recorded before the response is chosen, so a test can see a request whose response
            // is still held at a gate.
            const std::lock_guard lock(mutex);
            requests.push_back(request);
        }

        const Response response = responseFor(request);
        out.status = response.status;
        // The type is passed to the content calls as an argument, so it is kept out of the header
        // loop; this value applies when the response names none.
        std::string contentType = "application/octet-stream";
        for (const auto& [name, value] : response.headers) {
            if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
                contentType = value.toStdString();
            } else {
                out.set_header(name.toStdString(), value.toStdString());
            }
        }

        qint64 sentBytes = 0;
        // Stays true only for an unchunked body made of nothing but send steps, which needs no
        // timing or dropping.
        bool plain = !response.chunked;
        for (const Step& step : response.body) {
            sentBytes += step.bytes.size();
            plain = plain && step.kind == Step::Kind::send;
        }
        // Sends of 2 and 3 bytes give 5: with no declared length, or one of 5, they go out as one
        // body. A declared length of 9 takes the provider path below, where the client is promised
        // more than it gets.
        if (plain && (!response.declaredLength || *response.declaredLength == sentBytes)) {
            QByteArray body;
            for (const Step& step : response.body) {
                body += step.bytes;
            }
            out.set_content(body.toStdString(), contentType);
            // Counted once the body is handed over, before httplib writes it to the socket.
            ++finished;
            return;
        }

        // httplib may call a provider again until the body is complete, but the script must run
        // once. The flag is shared because the provider is a copyable function whose copies must
        // agree on it.
        auto started = std::make_shared<bool>(false);
        if (response.chunked) {
            out.set_chunked_content_provider(
                contentType, [this, steps = response.body, started](size_t, httplib::DataSink& sink) {
                    if (std::exchange(*started, true)) {
                        return false;
                    }
                    const bool complete = runSteps(steps, [&](const QByteArray& bytes) {
                        return sink.write(bytes.constData(), static_cast<size_t>(bytes.size()));
                    });
                    ++finished;
                    if (complete) {
                        // Ends the chunked body properly; without it httplib would ask for more
                        // data. Returning false instead breaks the connection off.
                        sink.done();
                    }
                    return complete;
                });
        } else {
            const qint64 length = response.declaredLength.value_or(sentBytes);
            out.set_content_provider(
                static_cast<size_t>(length), contentType,
                [this, steps = response.body, started](size_t, size_t, httplib::DataSink& sink) {
                    if (std::exchange(*started, true)) {
                        return false; // the steps sent less than declared
                    }
                    const bool complete = runSteps(steps, [&](const QByteArray& bytes) {
                        return sink.write(bytes.constData(), static_cast<size_t>(bytes.size()));
                    });
                    ++finished;
                    return complete;
                });
        }
    }
};

LoopbackHttpServer::LoopbackHttpServer() : impl_(std::make_unique<Impl>()) {
    // The callbacks keep the plain Impl pointer, which stays valid because the destructor joins
    // the thread before Impl is freed.
    Impl* impl = impl_.get();
    const auto handler = [impl](const httplib::Request& request, httplib::Response& response) {
        impl->serve(request, response);
    };
    const std::string any = ".*";
    impl->server.Get(any, handler);
    impl->server.Post(any, handler);
    impl->server.Put(any, handler);
    impl->server.Patch(any, handler);
    impl->server.Delete(any, handler);
    impl->server.Options(any, handler);
    // Small steps go out at once, where the system might otherwise hold them back to merge them.
    impl->server.set_tcp_nodelay(true);
    // Bound and listening once this returns: clients may connect before the accept loop runs.
    impl->port = impl->server.bind_to_any_port("127.0.0.1");
    impl->thread = std::thread([impl] {
        impl->server.listen_after_bind();
        // If listening fails, the server never reports that it is running; this flag lets the
        // constructor's wait end.
        impl->listenEnded = true;
    });
    // Until the accept loop runs, a stop request would be lost (and the destructor would wait for
    // a loop that never ends).
    while (!impl->server.is_running() && !impl->listenEnded) {
        std::this_thread::yield();
    }
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Must be set before the gates open, or a released worker could go on with its script.
    impl_->stopping = true;
    {
        const std::lock_guard lock(impl_->mutex);
        for (const std::shared_ptr<Gate>& gate : impl_->gates) {
            gate->open();
        }
    }
    impl_->server.stop();
    if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
}

int LoopbackHttpServer::port() const {
    return impl_->port;
}

QUrl LoopbackHttpServer::url(const QString& pathAndQuery) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(impl_->port).arg(pathAndQuery));
}

void LoopbackHttpServer::respond(const QByteArray& path, Response response) {
    const std::lock_guard lock(impl_->mutex);
    impl_->routes.insert(path, std::move(response));
}

void LoopbackHttpServer::setHandler(Handler handler) {
    const std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

std::shared_ptr<LoopbackHttpServer::Gate> LoopbackHttpServer::makeGate() {
    auto gate = std::shared_ptr<Gate>(new Gate(std::make_shared<Gate::State>()));
    const std::lock_guard lock(impl_->mutex);
    // A handler may ask for a gate during shutdown, after the destructor has gone through the
    // list. Such a gate starts open, so nothing waits on it for ever.
    if (impl_->stopping) {
        gate->open();
    }
    impl_->gates.push_back(gate);
    return gate;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requestsTo(const QByteArray& path) const {
    const std::lock_guard lock(impl_->mutex);
    std::vector<Request> found;
    std::copy_if(impl_->requests.begin(), impl_->requests.end(), std::back_inserter(found),
                 [&](const Request& request) { return request.path == path; });
    return found;
}

int LoopbackHttpServer::requestCount() const {
    const std::lock_guard lock(impl_->mutex);
    return static_cast<int>(impl_->requests.size());
}

int LoopbackHttpServer::finishedResponses() const {
    return impl_->finished;
}

} // namespace tazel::test

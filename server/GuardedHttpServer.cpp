#include "GuardedHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace server {
namespace {

using Clock = std::chrono::steady_clock;
using Refusal = GuardedHttpServer::Refusal;

// Waits are cut into slices so that a stopping server is noticed within one of them.
constexpr std::chrono::milliseconds kWaitSlice{100};

// Whether the socket becomes ready for `events` before the deadline; false as well once the
// server has closed its listening socket (it is stopping).
bool waitFor(socket_t socket, short events, Clock::time_point deadline,
             const std::atomic<socket_t>& listening) {
    for (;;) {
        if (listening == INVALID_SOCKET) return false;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto slice = std::min<Clock::duration>(deadline - now, kWaitSlice);
        pollfd descriptor{socket, events, 0};
        const int ready = ::poll(
            &descriptor, 1,
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

void addressOf(int (*query)(int, sockaddr*, socklen_t*), socket_t socket, std::string& ip,
               int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = 0;
    if (query(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// One connection's bytes, as the library's request parser reads and writes them. It buffers
// reads (the parser takes the head a byte at a time), watches where each request's head ends and
// cuts the request short, with the reason kept, once a deadline or a limit is passed.
class GuardedStream final : public httplib::Stream {
public:
    GuardedStream(socket_t socket, const ConnectionLimits& limits,
                  const std::atomic<socket_t>& listening)
        : socket_(socket), limits_(limits), listening_(listening) {}

    void beginRequest() {
        started_ = Clock::now();
        deadline_ = started_ + limits_.headTimeout;
        inHead_ = true;
        headBytes_ = 0;
        headLines_ = 0;
        lineLength_ = 0;
        bodyBytes_ = 0;
        replyBytes_ = 0;
    }

    Clock::time_point started() const { return started_; }
    Refusal refusal() const { return refusal_; }
    bool hasBuffered() const { return position_ < filled_; }
    std::size_t replyBytes() const { return replyBytes_; }

    bool is_readable() const override {
        return hasBuffered() || waitFor(socket_, POLLIN, deadline_, listening_);
    }
    bool is_writable() const override {
        return waitFor(socket_, POLLOUT, replyDeadline(), listening_);
    }

    ssize_t read(char* out, std::size_t size) override {
        if (refusal_ != Refusal::None) return -1;
        if (!hasBuffered() && !fill()) return -1;
        const std::size_t count = std::min(size, filled_ - position_);
        if (!account(buffer_ + position_, count)) return -1;
        // The parser reads the head one byte at a time.
        if (count == 1)
            *out = buffer_[position_];
        else
            std::memcpy(out, buffer_ + position_, count);
        position_ += count;
        return static_cast<ssize_t>(count);
    }

    // A reply's head and a small body are kept and sent together once the reply is written
    // (`flush`): one segment on the wire instead of two. Larger bodies go out as they come.
    ssize_t write(const char* data, std::size_t size) override {
        if (replyBytes_ == 0) replyStarted_ = Clock::now();
        if (pending_.size() + size <= kHeldReplyBytes) {
            pending_.append(data, size);
            replyBytes_ += size;
            return static_cast<ssize_t>(size);
        }
        if (!flush()) return -1;
        const ssize_t sent = sendSome(data, size);
        if (sent > 0) replyBytes_ += static_cast<std::size_t>(sent);
        return sent;
    }

    // Sends what `write` kept; false when the connection failed or the reply's time ran out.
    bool flush() {
        std::size_t done = 0;
        while (done < pending_.size()) {
            const ssize_t sent = sendSome(pending_.data() + done, pending_.size() - done);
            if (sent < 0) break;
            done += static_cast<std::size_t>(sent);
        }
        const bool whole = done == pending_.size();
        pending_.clear();
        return whole;
    }

    // Asked for every request; a connection's ends do not change, so each is looked up once.
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        if (!remote_.known) remote_.lookUp(::getpeername, socket_);
        ip = remote_.ip;
        port = remote_.port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        if (!local_.known) local_.lookUp(::getsockname, socket_);
        ip = local_.ip;
        port = local_.port;
    }
    socket_t socket() const override { return socket_; }

private:
    static constexpr std::size_t kHeldReplyBytes = 16 * 1024;

    ssize_t sendSome(const char* data, std::size_t size) {
        for (;;) {
            // Only what fits now: a blocking send could outlast the reply's deadline. A socket
            // with room takes it at once; only a full one is waited for.
            const ssize_t sent = ::send(socket_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent >= 0) return sent;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
            if (!waitFor(socket_, POLLOUT, replyDeadline(), listening_)) return -1;
        }
    }

    Clock::time_point replyDeadline() const {
        return (replyBytes_ == 0 ? Clock::now() : replyStarted_) + limits_.replyTimeout;
    }

    bool fill() {
        for (;;) {
            if (Clock::now() >= deadline_) return timedOut();
            // The bytes are most often there already: only an empty socket is waited for.
            const ssize_t received = ::recv(socket_, buffer_, sizeof buffer_, MSG_DONTWAIT);
            if (received > 0) {
                position_ = 0;
                filled_ = static_cast<std::size_t>(received);
                return true;
            }
            if (received == 0) return false;  // the client closed the connection
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            if (!waitFor(socket_, POLLIN, deadline_, listening_))
                return Clock::now() >= deadline_ ? timedOut() : false;
        }
    }

    bool timedOut() { return refuse(inHead_ ? Refusal::HeadTimeout : Refusal::BodyTimeout); }

    bool refuse(Refusal refusal) {
        refusal_ = refusal;
        return false;
    }

    // Counts the bytes the parser is about to take against the request's limits.
    bool account(const char* data, std::size_t count) {
        std::size_t i = 0;
        for (; i < count && inHead_; ++i) {
            if (++headBytes_ > limits_.maxHeadBytes) return refuse(Refusal::HeadTooLarge);
            const char c = data[i];
            if (c == '\n') {
                if (lineLength_ == 0 && headLines_ > 0) {
                    // The empty line: the head is complete and the body's time begins.
                    inHead_ = false;
                    deadline_ = Clock::now() + limits_.bodyTimeout;
                } else if (++headLines_ > limits_.maxHeaderLines + 1) {
                    return refuse(Refusal::TooManyHeaders);
                }
                lineLength_ = 0;
            } else if (c != '\r') {
                ++lineLength_;
            }
        }
        bodyBytes_ += count - i;
        if (bodyBytes_ > limits_.maxBodyBytes) return refuse(Refusal::BodyTooLarge);
        return true;
    }

    struct Address {
        bool known = false;
        std::string ip;
        int port = 0;
        void lookUp(int (*query)(int, sockaddr*, socklen_t*), socket_t socket) {
            addressOf(query, socket, ip, port);
            known = true;
        }
    };

    socket_t socket_;
    mutable Address remote_;
    mutable Address local_;
    const ConnectionLimits& limits_;
    const std::atomic<socket_t>& listening_;
    char buffer_[4096];
    std::string pending_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;

    Clock::time_point started_{};
    Clock::time_point deadline_{};
    Clock::time_point replyStarted_{};
    bool inHead_ = true;
    std::size_t headBytes_ = 0;
    std::size_t headLines_ = 0;
    std::size_t lineLength_ = 0;
    std::size_t bodyBytes_ = 0;
    std::size_t replyBytes_ = 0;
    Refusal refusal_ = Refusal::None;
};

thread_local GuardedStream* currentStream = nullptr;

// A refusal is written before the client has finished sending; closing at once with its bytes
// unread would reset the connection and could destroy the reply in flight. So the sending side is
// shut first and what still comes in is read and dropped for a moment.
void closeGently(socket_t socket) {
    ::shutdown(socket, SHUT_WR);
    const auto until = Clock::now() + std::chrono::milliseconds(500);
    char sink[4096];
    std::size_t drained = 0;
    while (drained < 1024 * 1024 && Clock::now() < until) {
        pollfd descriptor{socket, POLLIN, 0};
        if (::poll(&descriptor, 1, 50) <= 0) continue;
        const ssize_t received = ::recv(socket, sink, sizeof sink, 0);
        if (received <= 0) break;
        drained += static_cast<std::size_t>(received);
    }
}

void sendPlainReply(socket_t socket, int status, const char* reason, const std::string& text) {
    const std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                              "\r\nContent-Type: text/plain\r\nContent-Length: " +
                              std::to_string(text.size()) + "\r\nConnection: close\r\n" +
                              (status == 503 ? "Retry-After: 1\r\n" : "") + "\r\n" + text;
    // Never blocks: a client that does not even take a few hundred bytes gets nothing.
    ::send(socket, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

GuardedHttpServer::GuardedHttpServer(ConnectionLimits limits) : limits_(limits) {
    // The library answers a request it could not read with "400"; when our limits cut it short,
    // the reply says which limit.
    set_error_handler(HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
        const Refusal refusal = currentRefusal();
        if (refusal == Refusal::None) return HandlerResponse::Unhandled;
        response.status = statusOf(refusal);
        response.set_content(std::string(describe(refusal)) + "\n", "text/plain");
        return HandlerResponse::Handled;
    }));
}

void GuardedHttpServer::widenBacklog() {
    const socket_t socket = svr_sock_;
    if (socket != INVALID_SOCKET) ::listen(socket, SOMAXCONN);
}

std::chrono::steady_clock::time_point GuardedHttpServer::requestStarted() {
    return currentStream ? currentStream->started() : Clock::now();
}

GuardedHttpServer::Refusal GuardedHttpServer::currentRefusal() {
    return currentStream ? currentStream->refusal() : Refusal::None;
}

int GuardedHttpServer::statusOf(Refusal refusal) {
    switch (refusal) {
        case Refusal::HeadTimeout:
        case Refusal::BodyTimeout:
            return 408;
        case Refusal::HeadTooLarge:
        case Refusal::TooManyHeaders:
            return 431;
        case Refusal::BodyTooLarge:
            return 413;
        case Refusal::None:
            break;
    }
    return 400;
}

const char* GuardedHttpServer::describe(Refusal refusal) {
    switch (refusal) {
        case Refusal::HeadTimeout:
            return "the request's headers took too long";
        case Refusal::BodyTimeout:
            return "the request's body took too long";
        case Refusal::HeadTooLarge:
            return "the request's headers are too large";
        case Refusal::TooManyHeaders:
            return "the request has too many header lines";
        case Refusal::BodyTooLarge:
            return "the request's body is too large";
        case Refusal::None:
            break;
    }
    return "";
}

bool GuardedHttpServer::waitForRequest(socket_t socket, std::chrono::milliseconds limit) const {
    return waitFor(socket, POLLIN, Clock::now() + limit, svr_sock_);
}

bool GuardedHttpServer::process_and_close_socket(socket_t socket) {
    // The worker pool has a few more threads than connections are let in, so a client beyond
    // the limit is answered at once by a spare thread instead of waiting in the pool's queue.
    if (open_.fetch_add(1) >= limits_.maxConnections) {
        sendPlainReply(socket, 503, "Service Unavailable", "the server is busy, try again\n");
        closeGently(socket);
        ::close(socket);
        --open_;
        if (onRefusedConnection)
            onRefusedConnection("- - 503 refused: " + std::to_string(limits_.maxConnections) +
                                " connections are open");
        return true;
    }
    int yes = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);

    GuardedStream stream(socket, limits_, svr_sock_);
    for (std::size_t served = 0; served < limits_.keepAliveMaxCount; ++served) {
        const auto wait = served == 0 ? limits_.headTimeout : limits_.keepAliveTimeout;
        if (!stream.hasBuffered() && !waitForRequest(socket, wait)) break;
        stream.beginRequest();
        // Idle keep-alive connections would hold every place when the server is nearly full;
        // then each reply closes its connection.
        const bool last = served + 1 == limits_.keepAliveMaxCount ||
                          open_.load() > limits_.maxConnections - limits_.maxConnections / 16;
        bool closedByClient = false;
        currentStream = &stream;
        bool answered = process_request(stream, last, closedByClient, nullptr);
        currentStream = nullptr;
        answered = stream.flush() && answered;
        const Refusal refusal = stream.refusal();
        if (refusal != Refusal::None) {
            // Cut short before the library could answer (in the request line): say why here.
            if (stream.replyBytes() == 0) {
                const int status = statusOf(refusal);
                sendPlainReply(socket, status,
                               status == 408 ? "Request Timeout"
                               : status == 413 ? "Payload Too Large"
                                               : "Request Header Fields Too Large",
                               std::string(describe(refusal)) + "\n");
                if (onRefusedConnection)
                    onRefusedConnection("- - " + std::to_string(status) + " refused: " +
                                        describe(refusal));
            }
            closeGently(socket);
            break;
        }
        if (!answered || closedByClient || last) break;
    }
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    --open_;
    return true;
}

}  // namespace server

#include "GuardedHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace server {
namespace {

using Clock = std::chrono::steady_clock;
using Refusal = GuardedHttpServer::Refusal;

// Waits are cut into slices so that a stopping server is noticed within one of them.
constexpr std::chrono::milliseconds kWaitSlice{100};
// A refused connection's late bytes are read and dropped this long before it is closed.
constexpr std::chrono::milliseconds kDrainTime{500};
constexpr std::size_t kMaxDrainBytes = 1024 * 1024;
// How long a worker that answered a request waits for the connection's next one before it
// hands the connection to the event loop.
constexpr std::chrono::milliseconds kFollowUpWait{2};
// Descriptors kept for everything but client connections (database, files, logs).
constexpr int kReservedDescriptors = 256;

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
        const int ready =
            ::poll(&descriptor, 1,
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

const char* reasonPhrase(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
    }
    return "Error";
}

void sendPlainReply(socket_t socket, int status, const std::string& text) {
    const std::string reply =
        "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
        "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
        "\r\nConnection: close\r\n" + (status == 503 ? "Retry-After: 1\r\n" : "") + "\r\n" + text;
    // Never blocks: a client that does not even take a few hundred bytes gets nothing.
    ::send(socket, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// How a request's body is delimited, as its head says.
struct Framing {
    enum class Kind { None, Length, Chunked } kind = Kind::None;
    std::size_t length = 0;
    bool expectContinue = false;
};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Reads the framing of a complete head (request line and header lines, each ending in CRLF,
// without the empty line). Everything the library might read differently from us is refused:
// a line without CRLF, a folded line, a name with white space before its colon, a malformed or
// doubled Content-Length, a Transfer-Encoding other than "chunked" and both headers together.
Refusal readFraming(std::string_view head, Framing& framing) {
    bool first = true;
    bool chunked = false;
    bool sized = false;
    std::string_view codings;
    int codingHeaders = 0;
    while (!head.empty()) {
        const std::size_t end = head.find("\r\n");
        if (end == std::string_view::npos) return Refusal::MalformedHead;
        const std::string_view line = head.substr(0, end);
        head.remove_prefix(end + 2);
        if (line.find_first_of("\r\n", 0) != std::string_view::npos) return Refusal::MalformedHead;
        if (first) {
            first = false;
            continue;  // the request line: the library reads it
        }
        if (line.empty() || line.front() == ' ' || line.front() == '\t')
            return Refusal::MalformedHead;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return Refusal::MalformedHead;
        const std::string_view name = line.substr(0, colon);
        if (name.find_first_of(" \t") != std::string_view::npos) return Refusal::MalformedHead;
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (equalsNoCase(name, "Content-Length")) {
            if (value.empty() || value.size() > 18 ||
                value.find_first_not_of("0123456789") != std::string_view::npos)
                return Refusal::MalformedLength;
            const std::size_t length = std::stoull(std::string(value));
            if (sized && length != framing.length) return Refusal::MalformedLength;
            sized = true;
            framing.length = length;
        } else if (equalsNoCase(name, "Transfer-Encoding")) {
            ++codingHeaders;
            codings = value;
        } else if (equalsNoCase(name, "Expect")) {
            framing.expectContinue = true;
        }
    }
    if (codingHeaders > 0) {
        if (codingHeaders > 1 || !equalsNoCase(codings, "chunked")) return Refusal::UnknownCoding;
        chunked = true;
    }
    if (chunked && sized) return Refusal::LengthAndChunked;
    framing.kind = chunked ? Framing::Kind::Chunked
                   : sized ? Framing::Kind::Length
                           : Framing::Kind::None;
    return Refusal::None;
}

// Follows a chunked body as the library reads it and stops it at the first byte that does not
// belong to strict chunked framing: a size line of hex digits (an extension after ";" allowed)
// ending in CRLF, the data, CRLF; after the last chunk "0" only the final CRLF. Trailer fields
// are refused at their first byte (the library could not read them anyway), so no trailer line
// is ever taken for a request.
class ChunkedFraming {
public:
    void reset() {
        state_ = State::SizeFirst;
        size_ = 0;
        digits_ = 0;
    }
    bool done() const { return state_ == State::Done; }

    // Takes `count` bytes; Refusal::None while they fit.
    Refusal take(const char* data, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const char c = data[i];
            switch (state_) {
                case State::SizeFirst:
                case State::Size: {
                    const int digit = hexValue(c);
                    if (digit >= 0) {
                        if (++digits_ > 15) return Refusal::MalformedChunk;
                        size_ = size_ * 16 + static_cast<std::size_t>(digit);
                        state_ = State::Size;
                    } else if (state_ == State::Size && c == ';') {
                        state_ = State::Extension;
                    } else if (state_ == State::Size && c == '\r') {
                        state_ = State::SizeEnd;
                    } else {
                        return Refusal::MalformedChunk;
                    }
                    break;
                }
                case State::Extension:
                    if (c == '\r')
                        state_ = State::SizeEnd;
                    else if (c == '\n' || c == '\0')
                        return Refusal::MalformedChunk;
                    break;
                case State::SizeEnd:
                    if (c != '\n') return Refusal::MalformedChunk;
                    state_ = size_ == 0 ? State::Last : State::Data;
                    break;
                case State::Data: {
                    const std::size_t run = std::min(size_, count - i);
                    size_ -= run;
                    i += run - 1;
                    if (size_ == 0) state_ = State::DataCr;
                    break;
                }
                case State::DataCr:
                    if (c != '\r') return Refusal::MalformedChunk;
                    state_ = State::DataLf;
                    break;
                case State::DataLf:
                    if (c != '\n') return Refusal::MalformedChunk;
                    state_ = State::SizeFirst;
                    digits_ = 0;
                    break;
                case State::Last:
                    if (c != '\r') return Refusal::ChunkTrailers;
                    state_ = State::LastLf;
                    break;
                case State::LastLf:
                    if (c != '\n') return Refusal::MalformedChunk;
                    state_ = State::Done;
                    break;
                case State::Done:
                    return Refusal::MalformedChunk;  // the library reads no further
            }
        }
        return Refusal::None;
    }

private:
    enum class State {
        SizeFirst,
        Size,
        Extension,
        SizeEnd,
        Data,
        DataCr,
        DataLf,
        Last,
        LastLf,
        Done
    };

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    State state_ = State::SizeFirst;
    std::size_t size_ = 0;
    int digits_ = 0;
};

}  // namespace

// One client connection, owned either by the event loop (while it waits for a request or is
// being closed) or by the worker answering its request.
struct GuardedHttpServer::Connection {
    enum class State { Idle, Head, Body, Closing };

    explicit Connection(socket_t socket) : socket(socket) {}
    ~Connection() {
        ::shutdown(socket, SHUT_RDWR);
        ::close(socket);
    }

    socket_t socket;
    State state = State::Idle;
    std::string buffer;       // bytes read and not yet taken by a request
    std::size_t scanned = 0;  // of `buffer`, searched for the end of the head
    std::size_t lines = 0;    // in the scanned part
    std::size_t headLength = 0;
    Framing framing;
    Clock::time_point started{};
    Clock::time_point deadline{};
    std::size_t served = 0;
    std::size_t drained = 0;
    bool counted = true;  // in the server's count of open connections
};

namespace {

// One connection's bytes as the library's request parser reads and writes them, for one request
// whose head is already in `buffer`. It counts the body against its limits, follows a chunked
// body's framing and cuts the request short, with the reason kept, once a deadline or a limit is
// passed.
class GuardedStream final : public httplib::Stream {
public:
    GuardedStream(socket_t socket, std::string& buffer, const ConnectionLimits& limits,
                  const std::atomic<socket_t>& listening)
        : socket_(socket), buffer_(buffer), limits_(limits), listening_(listening) {}

    void beginRequest(Clock::time_point started, std::size_t headLength, const Framing& framing) {
        started_ = started;
        deadline_ = Clock::now() + limits_.bodyTimeout;
        headLeft_ = headLength;
        framing_ = framing;
        chunks_.reset();
    }

    Clock::time_point started() const { return started_; }
    Refusal refusal() const { return refusal_; }
    std::size_t replyBytes() const { return replyBytes_; }
    int replyStatus() const { return replyStatus_; }

    // Whether the library read the request's body to its end: only then does the next byte on
    // the connection begin a request.
    bool bodyComplete() const {
        switch (framing_.kind) {
            case Framing::Kind::None:
                return headLeft_ == 0;
            case Framing::Kind::Length:
                return headLeft_ == 0 && bodyBytes_ == framing_.length;
            case Framing::Kind::Chunked:
                return chunks_.done();
        }
        return false;
    }
    // What was read past this request (a pipelined next one), for the event loop.
    std::string leftover() const { return buffer_.substr(position_); }

    bool is_readable() const override {
        return position_ < buffer_.size() || waitFor(socket_, POLLIN, deadline_, listening_);
    }
    bool is_writable() const override {
        return waitFor(socket_, POLLOUT, replyDeadline(), listening_);
    }

    ssize_t read(char* out, std::size_t size) override {
        if (refusal_ != Refusal::None) return -1;
        if (position_ == buffer_.size() && !fill()) return -1;
        const std::size_t count = std::min(size, buffer_.size() - position_);
        if (!account(buffer_.data() + position_, count)) return -1;
        // The parser reads the head one byte at a time.
        if (count == 1)
            *out = buffer_[position_];
        else
            std::memcpy(out, buffer_.data() + position_, count);
        position_ += count;
        return static_cast<ssize_t>(count);
    }

    // A reply's head and a small body are kept and sent together once the reply is written
    // (`flush`): one segment on the wire instead of two. Larger bodies go out as they come.
    ssize_t write(const char* data, std::size_t size) override {
        if (replyBytes_ == 0) {
            replyStarted_ = Clock::now();
            if (size > 12 && std::strncmp(data, "HTTP/1.", 7) == 0)
                replyStatus_ = std::atoi(data + 9);
        }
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

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        addressOf(::getpeername, socket_, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        addressOf(::getsockname, socket_, ip, port);
    }
    socket_t socket() const override { return socket_; }

private:
    static constexpr std::size_t kHeldReplyBytes = 16 * 1024;
    static constexpr std::size_t kReadBytes = 16 * 1024;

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
        buffer_.clear();
        position_ = 0;
        char incoming[kReadBytes];
        for (;;) {
            if (Clock::now() >= deadline_) return refuse(Refusal::BodyTimeout);
            // The bytes are most often there already: only an empty socket is waited for.
            const ssize_t received = ::recv(socket_, incoming, sizeof incoming, MSG_DONTWAIT);
            if (received > 0) {
                buffer_.assign(incoming, static_cast<std::size_t>(received));
                return true;
            }
            if (received == 0) return false;  // the client closed the connection
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            if (!waitFor(socket_, POLLIN, deadline_, listening_))
                return Clock::now() >= deadline_ ? refuse(Refusal::BodyTimeout) : false;
        }
    }

    bool refuse(Refusal refusal) {
        refusal_ = refusal;
        return false;
    }

    // Counts the bytes the parser is about to take against the request's limits.
    bool account(const char* data, std::size_t count) {
        const std::size_t head = std::min(headLeft_, count);
        headLeft_ -= head;
        const std::size_t body = count - head;
        if (body == 0) return true;
        bodyBytes_ += body;
        if (bodyBytes_ > limits_.maxBodyBytes) return refuse(Refusal::BodyTooLarge);
        if (framing_.kind == Framing::Kind::Chunked) {
            const Refusal refusal = chunks_.take(data + head, body);
            if (refusal != Refusal::None) return refuse(refusal);
        }
        return true;
    }

    socket_t socket_;
    std::string& buffer_;
    const ConnectionLimits& limits_;
    const std::atomic<socket_t>& listening_;
    std::string pending_;
    std::size_t position_ = 0;

    Clock::time_point started_{};
    Clock::time_point deadline_{};
    Clock::time_point replyStarted_{};
    std::size_t headLeft_ = 0;
    Framing framing_;
    ChunkedFraming chunks_;
    std::size_t bodyBytes_ = 0;
    std::size_t replyBytes_ = 0;
    int replyStatus_ = 0;
    Refusal refusal_ = Refusal::None;
};

thread_local GuardedStream* currentStream = nullptr;

// The library answered without reading the request as a whole, or read it and found it wrong:
// what follows on the connection cannot be trusted to begin a request.
bool endsConnection(int status) {
    return status == 400 || status == 408 || status == 413 || status == 414 || status == 431 ||
           status == 501;
}

}  // namespace

// What the bytes a connection has sent so far call for: more bytes, a refusal, or an answer
// (the head, and a small body with a Content-Length, are in). Moves the connection from idle to
// head to body as they come, with the deadline of each.
namespace {

enum class Verdict { Wait, Refuse, Answer };

Verdict examine(GuardedHttpServer::Connection& connection, const ConnectionLimits& limits,
                Refusal& refusal) {
    using State = GuardedHttpServer::Connection::State;
    const auto now = Clock::now();
    if (connection.state == State::Idle) {
        // Empty lines before a request are allowed (and dropped).
        std::size_t skip = 0;
        while (skip + 1 < connection.buffer.size() && connection.buffer[skip] == '\r' &&
               connection.buffer[skip + 1] == '\n')
            skip += 2;
        connection.buffer.erase(0, skip);
        if (connection.buffer.empty() ||
            (connection.buffer.size() == 1 && connection.buffer[0] == '\r'))
            return Verdict::Wait;
        connection.state = State::Head;
        connection.started = now;
        connection.deadline = now + limits.headTimeout;
        connection.scanned = 0;
        connection.lines = 0;
    }
    if (connection.state == State::Head) {
        const std::string& bytes = connection.buffer;
        const std::size_t from = connection.scanned >= 3 ? connection.scanned - 3 : 0;
        const std::size_t end = bytes.find("\r\n\r\n", from);
        const std::size_t headBytes = end == std::string::npos ? bytes.size() : end + 4;
        const std::size_t scanTo =
            std::max(std::min(headBytes, limits.maxHeadBytes + 1), connection.scanned);
        connection.lines += static_cast<std::size_t>(
            std::count(bytes.begin() + static_cast<std::ptrdiff_t>(connection.scanned),
                       bytes.begin() + static_cast<std::ptrdiff_t>(scanTo), '\n'));
        connection.scanned = scanTo;
        // The request line, the header lines and the empty line.
        if (connection.lines > limits.maxHeaderLines + 2)
            refusal = Refusal::TooManyHeaders;
        else if (headBytes > limits.maxHeadBytes)
            refusal = Refusal::HeadTooLarge;
        else if (end == std::string::npos)
            return Verdict::Wait;
        else
            refusal = readFraming(std::string_view(bytes).substr(0, end + 2), connection.framing);
        if (refusal != Refusal::None) return Verdict::Refuse;
        connection.headLength = end + 4;
        const Framing& framing = connection.framing;
        if (framing.kind == Framing::Kind::Length && framing.length > limits.maxBodyBytes) {
            refusal = Refusal::BodyTooLarge;
            return Verdict::Refuse;
        }
        if (framing.kind != Framing::Kind::Length || framing.expectContinue ||
            framing.length > limits.maxEarlyBodyBytes)
            return Verdict::Answer;
        connection.state = State::Body;
        connection.deadline = now + limits.bodyTimeout;
    }
    if (connection.state == State::Body &&
        connection.buffer.size() >= connection.headLength + connection.framing.length)
        return Verdict::Answer;
    return Verdict::Wait;
}

}  // namespace

// Waits for request heads on all connections that have no request being answered, with one
// epoll set on one thread, and hands each complete head to the workers. Also lets refused
// connections drain for a moment before they are closed, so that no worker waits for that.
class GuardedHttpServer::EventLoop {
public:
    EventLoop(GuardedHttpServer& server) : server_(server), limits_(server.limits_) {
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = wake_;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
        thread_ = std::thread([this] { run(); });
    }
    ~EventLoop() {
        stop();
        ::close(wake_);
        ::close(epoll_);
    }

    // Closes every connection it holds; those handed over later are closed at once.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            stopping_ = true;
        }
        wake();
        thread_.join();
        for (auto& connection : arrivals_) release(std::move(connection));
        arrivals_.clear();
    }

    // From any thread: the loop takes the connection over (a new one, one whose request was
    // answered, or one to close gently).
    void adopt(std::unique_ptr<Connection> connection) {
        {
            std::lock_guard lock(mutex_);
            if (!stopping_) {
                arrivals_.push_back(std::move(connection));
                connection = nullptr;
            }
        }
        if (connection) {
            release(std::move(connection));
            return;
        }
        wake();
    }

    // Writes a refusal, logs it and lets the connection drain before it is closed.
    void refuse(std::unique_ptr<Connection> connection, Refusal refusal) {
        const int status = statusOf(refusal);
        sendPlainReply(connection->socket, status, std::string(describe(refusal)) + "\n");
        if (server_.onRefusedConnection)
            server_.onRefusedConnection("- - " + std::to_string(status) +
                                        " refused: " + describe(refusal));
        closeGently(std::move(connection));
    }

    void closeGently(std::unique_ptr<Connection> connection) {
        // A refusal is written before the client has finished sending; closing at once with its
        // bytes unread would reset the connection and could destroy the reply in flight.
        ::shutdown(connection->socket, SHUT_WR);
        connection->state = Connection::State::Closing;
        connection->deadline = Clock::now() + kDrainTime;
        connection->drained = 0;
        connection->buffer.clear();
        connection->buffer.shrink_to_fit();
        adopt(std::move(connection));
    }

    // The connection is closed; the count of open ones drops.
    void release(std::unique_ptr<Connection> connection) {
        if (connection->counted) --server_.open_;
    }

private:
    static constexpr std::size_t kReadBytes = 16 * 1024;

    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    }

    void run() {
        std::vector<epoll_event> events(256);
        auto nextSweep = Clock::now() + kWaitSlice;
        for (;;) {
            const int ready = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()),
                                           static_cast<int>(kWaitSlice.count()));
            std::vector<std::unique_ptr<Connection>> arrived;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                arrived.swap(arrivals_);
            }
            for (auto& connection : arrived) take(std::move(connection));
            for (int i = 0; i < ready; ++i) {
                const int socket = events[static_cast<std::size_t>(i)].data.fd;
                if (socket == wake_) {
                    std::uint64_t count;
                    [[maybe_unused]] const auto read = ::read(wake_, &count, sizeof count);
                    continue;
                }
                auto found = waiting_.find(socket);
                if (found != waiting_.end()) readFrom(found);
            }
            if (Clock::now() >= nextSweep) {
                sweep();
                nextSweep = Clock::now() + kWaitSlice;
            }
        }
        for (auto& [socket, connection] : waiting_) release(std::move(connection));
        waiting_.clear();
    }

    using Waiting = std::unordered_map<int, std::unique_ptr<Connection>>;

    void take(std::unique_ptr<Connection> connection) {
        const int socket = connection->socket;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = socket;
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, socket, &event) != 0) {
            release(std::move(connection));
            return;
        }
        auto [place, added] = waiting_.emplace(socket, std::move(connection));
        // A connection back from a worker may hold the next request already.
        if (!place->second->buffer.empty()) advance(place);
    }

    std::unique_ptr<Connection> remove(Waiting::iterator place) {
        std::unique_ptr<Connection> connection = std::move(place->second);
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, connection->socket, nullptr);
        waiting_.erase(place);
        return connection;
    }

    void readFrom(Waiting::iterator place) {
        Connection& connection = *place->second;
        char incoming[kReadBytes];
        const ssize_t received = ::recv(connection.socket, incoming, sizeof incoming, MSG_DONTWAIT);
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (received <= 0) {
            // The client closed the connection, or it failed: nothing is left to answer.
            release(remove(place));
            return;
        }
        if (connection.state == Connection::State::Closing) {
            connection.drained += static_cast<std::size_t>(received);
            if (connection.drained > kMaxDrainBytes) release(remove(place));
            return;
        }
        connection.buffer.append(incoming, static_cast<std::size_t>(received));
        advance(place);
    }

    // Looks at what a connection has sent so far: waits for more, refuses it, or gives its
    // request to a worker.
    void advance(Waiting::iterator place) {
        Refusal refusal = Refusal::None;
        switch (examine(*place->second, limits_, refusal)) {
            case Verdict::Wait:
                return;
            case Verdict::Refuse:
                return refuse(remove(place), refusal);
            case Verdict::Answer:
                return dispatch(remove(place));
        }
    }

    void dispatch(std::unique_ptr<Connection> connection) {
        Connection* handed = connection.release();
        ++server_.queued_;
        server_.pool_->enqueue([server = &server_, handed] {
            --server->queued_;
            server->serve(std::unique_ptr<Connection>(handed));
        });
    }

    // Deadlines: an idle connection is let go silently, a slow request is answered "408".
    void sweep() {
        const auto now = Clock::now();
        std::vector<int> expired;
        for (const auto& [socket, connection] : waiting_)
            if (now >= connection->deadline) expired.push_back(socket);
        for (int socket : expired) {
            std::unique_ptr<Connection> connection = remove(waiting_.find(socket));
            switch (connection->state) {
                case Connection::State::Idle:
                case Connection::State::Closing:
                    release(std::move(connection));
                    break;
                case Connection::State::Head:
                    refuse(std::move(connection), Refusal::HeadTimeout);
                    break;
                case Connection::State::Body:
                    refuse(std::move(connection), Refusal::BodyTimeout);
                    break;
            }
        }
    }

    GuardedHttpServer& server_;
    const ConnectionLimits& limits_;
    int epoll_ = -1;
    int wake_ = -1;
    std::mutex mutex_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Connection>> arrivals_;
    Waiting waiting_;  // only the loop's thread touches it
    std::thread thread_;
};

// The library hands each accepted connection to its task queue from its accept loop. Ours takes
// it at once on that thread (it only joins the event loop), and its shutdown is the server's.
class GuardedHttpServer::Dispatch final : public httplib::TaskQueue {
public:
    explicit Dispatch(GuardedHttpServer& server) : server_(server) {
        server_.pool_ = std::make_unique<httplib::ThreadPool>(
            static_cast<std::size_t>(server_.limits_.workers));
        server_.loop_ = std::make_unique<EventLoop>(server_);
    }
    void enqueue(std::function<void()> task) override { task(); }
    void shutdown() override {
        // The loop first: nothing new reaches the workers, whose requests then end quickly as
        // the listening socket is closed.
        server_.loop_->stop();
        server_.pool_->shutdown();
        server_.pool_.reset();
        server_.loop_.reset();
    }

private:
    GuardedHttpServer& server_;
};

GuardedHttpServer::GuardedHttpServer(ConnectionLimits limits) : limits_(limits) {
    if (limits_.workers <= 0) limits_.workers = defaultWorkers();
    // Connections are cheap now; descriptors are the limit.
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0) {
        if (descriptors.rlim_cur < descriptors.rlim_max) {
            descriptors.rlim_cur = descriptors.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &descriptors);
            ::getrlimit(RLIMIT_NOFILE, &descriptors);
        }
        if (descriptors.rlim_cur != RLIM_INFINITY) {
            const auto available = static_cast<long long>(descriptors.rlim_cur) -
                                   kReservedDescriptors - limits_.workers;
            limits_.maxConnections =
                static_cast<int>(std::clamp<long long>(available, 16, limits_.maxConnections));
        }
    }
    new_task_queue = [this] { return new Dispatch(*this); };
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

GuardedHttpServer::~GuardedHttpServer() = default;

int GuardedHttpServer::defaultWorkers() {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(2 * cores, 8, 64);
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
        case Refusal::UnknownCoding:
            return 501;
        case Refusal::MalformedHead:
        case Refusal::MalformedLength:
        case Refusal::LengthAndChunked:
        case Refusal::MalformedChunk:
        case Refusal::ChunkTrailers:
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
        case Refusal::MalformedHead:
            return "the request has a malformed header line";
        case Refusal::MalformedLength:
            return "the request's Content-Length is malformed or given twice";
        case Refusal::LengthAndChunked:
            return "the request has both Content-Length and Transfer-Encoding";
        case Refusal::UnknownCoding:
            return "the request's Transfer-Encoding is not chunked";
        case Refusal::MalformedChunk:
            return "the request's chunked body is malformed";
        case Refusal::ChunkTrailers:
            return "the request's chunked body has trailer fields";
        case Refusal::None:
            break;
    }
    return "";
}

bool GuardedHttpServer::process_and_close_socket(socket_t socket) {
    // On the accept loop's thread: nothing here may wait.
    auto connection = std::make_unique<Connection>(socket);
    if (open_.fetch_add(1) >= limits_.maxConnections) {
        --open_;
        connection->counted = false;
        sendPlainReply(socket, 503, "the server is busy, try again\n");
        if (onRefusedConnection)
            onRefusedConnection("- - 503 refused: " + std::to_string(limits_.maxConnections) +
                                " connections are open");
        loop_->closeGently(std::move(connection));
        return true;
    }
    int yes = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    connection->deadline = Clock::now() + limits_.headTimeout;
    loop_->adopt(std::move(connection));
    return true;
}

void GuardedHttpServer::serve(std::unique_ptr<Connection> connection) {
    for (;;) {
        Refusal refusal = Refusal::None;
        switch (answer(*connection, refusal)) {
            case AfterAnswer::KeepOpen:
                break;
            case AfterAnswer::Refuse:
                return loop_->refuse(std::move(connection), refusal);
            case AfterAnswer::CloseGently:
                return loop_->closeGently(std::move(connection));
            case AfterAnswer::Close:
                return loop_->release(std::move(connection));
        }
        // A quick client's next request is most often on its way already: waiting a moment for
        // it here spares it the trip through the event loop. Only a client that has had its
        // answer gets this, for no longer than this, and only while no other connection's request
        // waits for a worker: a client that always asks again at once would otherwise keep its
        // worker for good while the others queue.
        const auto until = Clock::now() + kFollowUpWait;
        Verdict verdict = examine(*connection, limits_, refusal);
        while (verdict == Verdict::Wait && svr_sock_ != INVALID_SOCKET && queued_.load() == 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
            pollfd descriptor{connection->socket, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0)
                break;
            char incoming[16 * 1024];
            const ssize_t received =
                ::recv(connection->socket, incoming, sizeof incoming, MSG_DONTWAIT);
            if (received == 0 || (received < 0 && errno != EAGAIN && errno != EINTR))
                return loop_->release(std::move(connection));
            if (received > 0)
                connection->buffer.append(incoming, static_cast<std::size_t>(received));
            verdict = examine(*connection, limits_, refusal);
        }
        if (verdict == Verdict::Refuse) return loop_->refuse(std::move(connection), refusal);
        if (verdict == Verdict::Wait) return loop_->adopt(std::move(connection));
    }
}

GuardedHttpServer::AfterAnswer GuardedHttpServer::answer(Connection& connection, Refusal& refusal) {
    GuardedStream stream(connection.socket, connection.buffer, limits_, svr_sock_);
    stream.beginRequest(connection.started, connection.headLength, connection.framing);
    // Idle keep-alive connections would take every place when the server is nearly full; then
    // each reply closes its connection.
    const bool last = connection.served + 1 >= limits_.keepAliveMaxCount ||
                      open_.load() > limits_.maxConnections - limits_.maxConnections / 16;
    bool closedByClient = false;
    currentStream = &stream;
    bool answered = process_request(stream, last, closedByClient, nullptr);
    currentStream = nullptr;
    answered = stream.flush() && answered;
    ++connection.served;

    refusal = stream.refusal();
    // Cut short before the library could answer: the refusal is written by the caller.
    if (refusal != Refusal::None && stream.replyBytes() == 0) return AfterAnswer::Refuse;
    if (refusal != Refusal::None || endsConnection(stream.replyStatus()) || !stream.bodyComplete())
        return AfterAnswer::CloseGently;
    if (!answered || closedByClient || last) return AfterAnswer::Close;
    connection.buffer = stream.leftover();
    connection.state = Connection::State::Idle;
    connection.headLength = 0;
    connection.framing = {};
    connection.deadline = Clock::now() + limits_.keepAliveTimeout;
    return AfterAnswer::KeepOpen;
}

}  // namespace server

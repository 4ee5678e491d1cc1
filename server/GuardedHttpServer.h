// The HTTP server under bonbon-server: cpp-httplib's request handling, with the connection
// handling of our own so that no client can hold the server. Request heads are read on one event
// loop (epoll): a connection waiting for its head, or idle between requests, costs a descriptor
// and its few bytes, not a thread. Only a request whose head (and small body) has arrived goes to
// a worker thread. Every request gets deadlines for its head and its body, limits on its head,
// its header lines and its body, and its framing is checked strictly: a request whose length
// cannot be told for sure is refused and its connection closed, so no bytes of one request are
// ever read as another.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace server {

struct ConnectionLimits {
    // Connections open at once; the next ones are answered "503 Service Unavailable". Kept below
    // the process's limit of open descriptors.
    int maxConnections = 10000;
    // Threads that answer requests; 0: sized to the machine (defaultWorkers()).
    int workers = 0;
    // From the first byte of a request to the end of its headers, and from there to the end of
    // its body. A client that trickles its request slower than this is answered "408".
    std::chrono::milliseconds headTimeout{10000};
    std::chrono::milliseconds bodyTimeout{30000};
    // From the first byte of a reply to its last: a client that stops reading is let go.
    std::chrono::milliseconds replyTimeout{60000};
    // How long an idle keep-alive connection waits for its next request.
    std::chrono::milliseconds keepAliveTimeout{5000};
    std::size_t keepAliveMaxCount = 1000;
    // Request line and headers together, and the number of header lines ("431" past either).
    std::size_t maxHeadBytes = 64 * 1024;
    std::size_t maxHeaderLines = 100;
    // The body as sent ("413" past it); with chunked encoding this counts the chunk framing too.
    std::size_t maxBodyBytes = 1024 * 1024 + 64 * 1024;
    // A body of up to this many bytes with a Content-Length is read on the event loop before a
    // worker takes the request, so a slow small body holds no thread either.
    std::size_t maxEarlyBodyBytes = 64 * 1024;
};

class GuardedHttpServer : public httplib::Server {
public:
    // Why a request was cut short, if it was.
    enum class Refusal {
        None,
        HeadTimeout,
        BodyTimeout,
        HeadTooLarge,
        TooManyHeaders,
        BodyTooLarge,
        MalformedHead,
        MalformedLength,
        LengthAndChunked,
        UnknownCoding,
        MalformedChunk,
        ChunkTrailers,
    };

    explicit GuardedHttpServer(ConnectionLimits limits);
    ~GuardedHttpServer() override;

    // Worker threads for a machine: enough to keep its cores busy while some requests wait for
    // the database, not one per connection.
    static int defaultWorkers();
    int workers() const { return limits_.workers; }

    // Lets the listening socket queue many connections: the library asks for five, and a crowd
    // of clients connecting at once would then wait for SYN retransmissions.
    void widenBacklog();

    // For the request being handled on this thread: when it began (its first byte), and why it
    // was cut short. Valid in handlers, the error handler and the logger.
    static std::chrono::steady_clock::time_point requestStarted();
    static Refusal currentRefusal();
    static int statusOf(Refusal refusal);
    static const char* describe(Refusal refusal);

    // Called with one line for each request turned away before it reached the library (a full
    // server, a head too slow, too large or malformed), when set. From the accept loop's, the
    // event loop's or a worker's thread.
    std::function<void(const std::string&)> onRefusedConnection;

    // One client connection (defined in the source file).
    struct Connection;

private:
    class EventLoop;
    class Dispatch;
    enum class AfterAnswer { KeepOpen, Refuse, CloseGently, Close };

    bool process_and_close_socket(socket_t socket) override;
    // Answers the request whose head `connection` holds, and the next ones that follow at once,
    // on a worker thread; then hands the connection back to the event loop or closes it.
    void serve(std::unique_ptr<Connection> connection);
    AfterAnswer answer(Connection& connection, Refusal& refusal);

    ConnectionLimits limits_;
    std::atomic<int> open_{0};
    // Requests handed to the workers and not yet taken up by one.
    std::atomic<int> queued_{0};
    std::unique_ptr<EventLoop> loop_;
    std::unique_ptr<httplib::ThreadPool> pool_;
};

}  // namespace server

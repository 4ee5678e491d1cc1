// The HTTP server under bonbon-server: cpp-httplib's request handling, with the connection
// handling of our own so that no client can hold the server. The library waits for each read
// with a time-out of its own but not for a request as a whole, takes any number of header lines
// and reads chunked bodies without a size limit; here every request gets deadlines for its head
// and its body, limits on its head, its header lines and its body, and a limit on open
// connections, past which new clients are answered "503" at once instead of waiting.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace server {

struct ConnectionLimits {
    // Connections served at once; the next ones are answered "503 Service Unavailable".
    int maxConnections = 256;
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
};

class GuardedHttpServer : public httplib::Server {
public:
    // Why a request was cut short, if it was.
    enum class Refusal { None, HeadTimeout, BodyTimeout, HeadTooLarge, TooManyHeaders, BodyTooLarge };

    explicit GuardedHttpServer(ConnectionLimits limits);

    // Lets the listening socket queue many connections: the library asks for five, and a crowd
    // of clients connecting at once would then wait for SYN retransmissions.
    void widenBacklog();

    // For the request being handled on this thread: when it began (its first byte), and why it
    // was cut short. Valid in handlers, the error handler and the logger.
    static std::chrono::steady_clock::time_point requestStarted();
    static Refusal currentRefusal();
    static int statusOf(Refusal refusal);
    static const char* describe(Refusal refusal);

    // Called with one line for each connection turned away, when set.
    std::function<void(const std::string&)> onRefusedConnection;

private:
    bool process_and_close_socket(socket_t socket) override;
    bool waitForRequest(socket_t socket, std::chrono::milliseconds limit) const;

    ConnectionLimits limits_;
    std::atomic<int> open_{0};
};

}  // namespace server

#pragma once

// HTTP(S) transfers on a worker thread, replies delivered on the main thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

struct HttpRequest {
    enum class Method { Get, Post };

    Method method = Method::Get;
    std::string url;
    // Sent with a POST (and only then); may hold any bytes.
    std::string body;
    // Sent as "name: value".
    std::vector<std::pair<std::string, std::string>> headers;

    // Zero takes the client's default (see HttpClient::setTimeouts).
    // Longest wait for the connection (name lookup, TCP and TLS handshakes included).
    std::chrono::milliseconds connectTimeout{0};
    // Longest silence once connected: the transfer fails when no byte arrives for this long.
    std::chrono::milliseconds readTimeout{0};
    // Longest time for the whole exchange, from the start to the last byte of the reply: a
    // server that trickles a byte now and then is cut off here, silence or not.
    std::chrono::milliseconds totalTimeout{0};

    // Cookies: when on, cookies set by earlier replies are sent and new ones are kept in the
    // cookie file (cookieFile, or HttpClient::defaultCookieFile() when empty). Off by default.
    bool useCookies = false;
    std::string cookieFile;

    // The longest body taken, counted both as it arrives and after any content encoding is
    // undone; a longer reply fails ("the reply is larger than N bytes") as soon as it is known to
    // be, so that a hostile or broken server cannot fill the memory, nor a small compressed
    // reply expand into a huge one. Zero takes the client's default (see setLimits).
    std::size_t maxBodyBytes = 0;

    // A free text handed back in the reply, for the caller's own bookkeeping.
    std::string tag;

    static HttpRequest get(std::string url);
    static HttpRequest post(std::string url, std::string body);
    HttpRequest& header(std::string name, std::string value);
};

struct HttpResponse {
    // True when the transfer completed and the status code is 2xx. A transfer that did not
    // complete (refused, time-out, name lookup, TLS) is a failure with the status the server
    // sent before it broke off, 0 when none arrived.
    bool succeeded = false;
    long statusCode = 0;
    // The body as received (bytes; also for error statuses).
    std::string body;
    // Reply headers in arrival order, names as sent (of the last reply when redirected).
    std::vector<std::pair<std::string, std::string>> headers;
    // Empty on success; otherwise why the request failed ("HTTP 404", or the transfer's error).
    std::string errorText;
    // The request's URL and tag.
    std::string url;
    std::string tag;

    // The first header of that name (case-insensitive), or empty.
    std::string header(std::string_view name) const;
};

// One worker thread runs every transfer concurrently; many requests may be in flight (up to six
// connections per server at a time, kept alive between requests; the rest wait their turn). Only
// http and https are allowed (also across redirects, which are followed); certificates and host
// names are always checked. A failed transfer is a failed reply, never an exception.
class HttpClient {
public:
    using Callback = std::function<void(HttpResponse)>;

    // The game's client; its worker stops when the process exits.
    static HttpClient& shared();

    HttpClient();
    // Cancels the transfers still in flight and stops the worker; each cancelled transfer gets a
    // failed reply ("cancelled"), posted like any other.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts the transfer; the callback receives the reply on the main thread (through
    // MainThreadQueue). Thread-safe.
    void send(HttpRequest request, Callback callback);
    // Blocks the calling thread until the reply is in, and returns it (the callback-free form for
    // tools and tests). Never call it from the main thread while a frame loop is expected to run.
    HttpResponse sendAndWait(HttpRequest request);

    // Defaults for requests that do not set their own. Initially 30 s and 60 s.
    void setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds read);
    std::chrono::milliseconds connectTimeout() const;
    std::chrono::milliseconds readTimeout() const;
    // Defaults for requests that set no deadline or body limit. Initially 5 minutes and 16 MiB;
    // the reply's headers are held to 256 KiB whatever the request says.
    void setLimits(std::chrono::milliseconds total, std::size_t maxBodyBytes);
    std::chrono::milliseconds totalTimeout() const;
    std::size_t maxBodyBytes() const;

    // FileUtils::writablePath() + "cookies.txt".
    static std::string defaultCookieFile();

    // Transfers queued or in flight.
    std::size_t activeCount() const;

private:
    class Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace engine

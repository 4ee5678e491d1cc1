// Fuzzes the server's request handling. The first byte picks the way in:
//   even: the rest is sent as raw bytes over loopback to a real server (request line, query
//         string, headers, chunked or sized body), which must answer with an HTTP reply or close
//         the connection, and never crash or hang;
//   odd:  the rest goes straight to the API as "path\nquery\nbody", without HTTP around it.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "BonbonServer.h"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

server::BonbonServer& theServer() {
    static server::BonbonServer* instance = [] {
        char pattern[] = "/dev/shm/bonbon-fuzz-server-XXXXXX";
        const char* directory = ::mkdtemp(pattern);
        require(directory != nullptr);
        server::ServerOptions options;
        options.port = 0;
        options.dataDir = std::string(directory) + "/data";
        options.contentDir = std::string(directory) + "/content";
        options.stageCount = 3;
        options.threads = 4;
        options.log = false;
        options.standInServices = true;  // the desktop friends service and store
        options.keepAlive = false;
        // An input is all there is: a request cut short should end quickly.
        options.limits.headTimeout = std::chrono::milliseconds(300);
        options.limits.bodyTimeout = std::chrono::milliseconds(300);
        std::string error;
        auto server = server::BonbonServer::create(options, &error);
        require(server != nullptr);
        require(server->start() > 0);
        return server.release();
    }();
    return *instance;
}

void overHttp(const std::string& bytes) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(theServer().port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A server that is up takes the connection at once; a brief failure is the system's (it
    // may be short of free ports for a moment), so it is tried again.
    int socket = -1;
    for (int attempt = 0; socket < 0; ++attempt) {
        require(attempt < 100);
        socket = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
        ::close(socket);
        socket = -1;
        ::usleep(10000);
    }
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t count =
            ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) break;  // the server may refuse and close before taking everything
        sent += static_cast<std::size_t>(count);
    }
    ::shutdown(socket, SHUT_WR);
    std::string reply;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buffer[65536];
    for (;;) {
        // A server that neither answers nor closes within the limits has hung.
        require(std::chrono::steady_clock::now() < until);
        pollfd descriptor{socket, POLLIN, 0};
        if (::poll(&descriptor, 1, 100) <= 0) continue;
        const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        if (reply.size() < 16) reply.append(buffer, static_cast<std::size_t>(count));
    }
    // Closing with a reset leaves no connection waiting out its TIME_WAIT: hundreds of thousands
    // of runs would otherwise use up the loopback's free ports.
    const linger reset{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(socket);
    require(reply.empty() || reply.rfind("HTTP/1.1 ", 0) == 0);
}

void direct(const std::string& text) {
    server::ApiRequest request;
    const std::size_t first = text.find('\n');
    const std::size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
    request.method = text.size() % 2 ? "POST" : "GET";
    request.path = text.substr(0, first);
    if (first != std::string::npos)
        request.query =
            text.substr(first + 1, second == std::string::npos ? second : second - first - 1);
    if (second != std::string::npos) request.body = text.substr(second + 1);
    const server::ApiReply reply = theServer().api().handle(request);
    require(reply.status >= 200 && reply.status < 600);
    require(!reply.body.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0)
        overHttp(rest);
    else
        direct(rest);
    return 0;
}

// The server against clients that send slowly, send too much or ask for too much: every one is
// answered within its limit and the server goes on answering the others. Each test starts the
// server's library in-process on a free loopback port and talks to it over raw sockets.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include "BonbonServer.h"
#include "HostileSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Gives back a connected blocking socket that the caller must close, or -1 once a failed connect
// has closed the descriptor. Port and address go in network byte order, hence htons and htonl.
int connectTo(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// send may take part of the bytes, so the loop goes on from where the last call stopped.
// MSG_NOSIGNAL turns writing to a connection the server has closed into an error return; without
// it SIGPIPE would end the whole test program. Being cut off is expected here, so the callers
// ignore a false.
bool sendAll(int socket, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t count =
            ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

// Everything the server sends until it closes the connection or the time is up.
std::string readUntilClosed(int socket, std::chrono::milliseconds limit) {
    std::string reply;
    const auto until = Clock::now() + limit;
    char buffer[65536];
    // Polling in 20 ms steps brings the loop back to the deadline even when the server says
    // nothing. A timeout and a poll error both go round again, so the deadline ends the wait.
    while (Clock::now() < until) {
        pollfd descriptor{socket, POLLIN, 0};
        if (::poll(&descriptor, 1, 20) <= 0) continue;
        const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
        // Zero is an orderly close and a negative count a reset; what arrived before either is
        // kept and returned.
        if (count <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(count));
    }
    return reply;
}

// The prefix is nine characters long, so "HTTP/1.1 408 ..." is read from the "4" and gives 408. An
// empty or foreign reply gives 0, which equals no status the tests expect.
int statusOf(const std::string& reply) {
    return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

// Skips the four characters of the blank line that ends the headers. The rest is returned raw, and
// a reply without that line gives an empty body.
std::string bodyOf(const std::string& reply) {
    const std::size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

// Log capture begins when the fixture is constructed, before any server exists. A test then calls
// start() with its limits, talks to `port`, and calls finalLog() last if it needs the log, since
// that ends the server.
class ServerLimitsTest : public ::testing::Test {
protected:
    void start(server::ConnectionLimits limits, int threads = 8) {
        std::filesystem::create_directories(scratch.path() + "content");
        server::ServerOptions options;
        // Port 0 lets the system pick a free port; the one really bound comes back from start()
        // below and is what the clients must use.
        options.port = 0;
        options.dataDir = scratch.path() + "data";
        options.contentDir = scratch.path() + "content";
        options.stageCount = 2;
        options.threads = threads;
        options.limits = limits;
        options.log = true;
        std::string error;
        server = server::BonbonServer::create(options, &error);
        ASSERT_TRUE(server) << error;
        port = server->start();
        ASSERT_GT(port, 0);
    }
    // Runs after an early ASSERT exit too, when there may be no server. The server stops before
    // std::cerr gets its old buffer back, and that must happen before logText is destroyed, or
    // std::cerr would write into a dead buffer. After finalLog() this is a second stop().
    void TearDown() override {
        if (server) server->stop();
        std::cerr.rdbuf(previousLog);
    }

    // An ordinary request on a fresh connection, with a short patience.
    int ordinaryStatus() {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(3);
        client.set_read_timeout(3);
        auto result = client.Get("/api/v1/ranking/12/list");
        // 0 stands for no answer at all, such as a refused connection or three seconds of silence.
        return result ? result->status : 0;
    }

    // The server logs to stderr; the tests read what it wrote once it has stopped, so that every
    // line of every connection is in.
    std::string finalLog() {
        server->stop();
        return logText.str();
    }

    hostiletest::ScratchDirectory scratch;
    std::ostringstream logText;
    // Swaps the buffer and saves the old one in a single step. Members are initialised in
    // declaration order, so this has to stay below logText.
    std::streambuf* previousLog = std::cerr.rdbuf(logText.rdbuf());
    std::unique_ptr<server::BonbonServer> server;
    int port = 0;
};

TEST_F(ServerLimitsTest, ClientsTricklingTheirHeadersHoldNoWorkerAndAreCutOff) {
    server::ConnectionLimits limits;
    limits.headTimeout = 1500ms;
    start(limits, 4);

    // Sixteen times as many slow clients as the server has workers, one header line every 200 ms.
    constexpr int kSlowClients = 64;
    std::vector<int> sockets;
    for (int i = 0; i < kSlowClients; ++i) {
        sockets.push_back(connectTo(port));
        ASSERT_GE(sockets.back(), 0);
        sendAll(sockets.back(), "GET /api/v1/ranking/12/list HTTP/1.1\r\nHost: x\r\n");
    }
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        for (int line = 0; trickling && line < 25; ++line) {
            for (int socket : sockets) sendAll(socket, "X-Slow: " + std::to_string(line) + "\r\n");
            std::this_thread::sleep_for(200ms);
        }
    });
    std::this_thread::sleep_for(300ms);
    // While every slow client waits for its head, an ordinary one is answered, every time.
    std::vector<int> whileSlow;
    for (int i = 0; i < 5; ++i) whileSlow.push_back(ordinaryStatus());
    EXPECT_EQ(whileSlow, std::vector<int>(5, 200));

    int timedOut = 0;
    for (int socket : sockets) {
        const std::string reply = readUntilClosed(socket, 6000ms);
        timedOut += statusOf(reply) == 408;
        ::close(socket);
    }
    trickling = false;
    trickle.join();
    EXPECT_EQ(timedOut, kSlowClients) << "every slow client is answered and let go";
    EXPECT_EQ(ordinaryStatus(), 200);
    const std::string log = finalLog();
    EXPECT_NE(log.find("408 refused: the request's headers took too long"), std::string::npos)
        << log;
}

// Clients that ask again the moment they have an answer, more of them than there are workers:
// a worker may wait a moment for its connection's next request, but not while another
// connection's request waits for it, or the first clients would keep the workers for good.
TEST_F(ServerLimitsTest, ClientsAskingAgainAtOnceLeaveWorkersForTheOthers) {
    server::ConnectionLimits limits;
    // Connections that are never closed for their count of requests.
    limits.keepAliveMaxCount = 1000000;
    start(limits, 2);
    std::atomic<bool> stop{false};
    std::vector<std::thread> eager;
    for (int index = 0; index < 4; ++index) {
        eager.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_read_timeout(5);
            while (!stop) client.Get("/healthz");
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<double> waits;
    for (int probe = 0; probe < 3; ++probe) {
        const auto asked = Clock::now();
        EXPECT_EQ(ordinaryStatus(), 200);
        waits.push_back(std::chrono::duration<double>(Clock::now() - asked).count());
    }
    stop = true;
    for (auto& thread : eager) thread.join();
    double longest = 0;
    for (double wait : waits) longest = std::max(longest, wait);
    EXPECT_LT(longest, 1.0) << "a request waited for a worker held by another";
}

TEST_F(ServerLimitsTest, ClientsBeyondTheConnectionLimitAreAnswered503AtOnce) {
    server::ConnectionLimits limits;
    limits.maxConnections = 4;
    start(limits, 4);
    std::vector<int> sockets;
    for (int i = 0; i < 4; ++i) {
        sockets.push_back(connectTo(port));
        sendAll(sockets.back(), "GET /api/v1/ranking/12/list HTTP/1.1\r\n");
    }
    // The four connections are taken in before the fifth arrives.
    std::this_thread::sleep_for(200ms);
    const int extra = connectTo(port);
    const std::string reply = readUntilClosed(extra, 3000ms);
    ::close(extra);
    EXPECT_EQ(statusOf(reply), 503) << reply;
    EXPECT_NE(reply.find("Retry-After: 1"), std::string::npos) << reply;
    for (int socket : sockets) ::close(socket);
    const std::string log = finalLog();
    EXPECT_NE(log.find("503 refused: 4 connections are open"), std::string::npos) << log;
}

TEST_F(ServerLimitsTest, SlowBodiesAreCutOffToo) {
    server::ConnectionLimits limits;
    limits.bodyTimeout = 500ms;
    start(limits);
    const int socket = connectTo(port);
    // The head is complete, so the head limit is out of play. The body promises 100 bytes and
    // brings two, which leaves the server waiting for 98.
    sendAll(socket,
            "POST /api/v1/ranking/register HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nab");
    const auto sent = Clock::now();
    const std::string reply = readUntilClosed(socket, 5000ms);
    ::close(socket);
    EXPECT_EQ(statusOf(reply), 408) << reply;
    EXPECT_LT(Clock::now() - sent, 4000ms) << "half a second, and time for a loaded machine";
}

TEST_F(ServerLimitsTest, OversizedHeadsAreRefusedWith431AndLogged) {
    start({});
    struct Case {
        const char* what;
        std::string head;
    };
    std::string manyLines;
    for (int i = 0; i < 20000; ++i) manyLines += "X-Flood: 0123456789\r\n";
    const Case cases[] = {
        {"many header lines", manyLines},
        {"one long header line", "X-Long: " + std::string(200000, 'a') + "\r\n"},
        {"101 header lines",
         [] {
             std::string lines;
             for (int i = 0; i < 100; ++i) lines += "X-Line: " + std::to_string(i) + "\r\n";
             return lines;
         }()},
    };
    for (const Case& c : cases) {
        const int socket = connectTo(port);
        sendAll(socket, "GET /api/v1/ranking/12/list HTTP/1.1\r\nHost: x\r\n" + c.head + "\r\n");
        const std::string reply = readUntilClosed(socket, 6000ms);
        ::close(socket);
        EXPECT_EQ(statusOf(reply), 431) << c.what << ": " << reply.substr(0, 200);
    }
    // A request line past the library's 8 KiB (a point history too long for one request) is
    // refused before any route, and logged all the same.
    httplib::Client client("127.0.0.1", port);
    auto longLine = client.Get("/api/v1/app/purchase/point/add?point=" + std::string(9000, '1'));
    ASSERT_TRUE(longLine);
    EXPECT_EQ(longLine->status, 414);

    EXPECT_EQ(ordinaryStatus(), 200);
    const std::string log = finalLog();
    EXPECT_NE(log.find("414 refused: the request line is longer than 8 KiB"), std::string::npos)
        << log;
    EXPECT_NE(log.find("431 refused: the request has too many header lines"), std::string::npos)
        << log;
    EXPECT_NE(log.find("431 refused: the request's headers are too large"), std::string::npos)
        << log;
}

TEST_F(ServerLimitsTest, ChunkedBodiesAreHeldToTheBodyLimit) {
    start({});
    auto chunked = [&](std::size_t size, std::size_t chunk) {
        std::string request =
            "POST /api/v1/app/purchase/complete?user_id=u&content_id=c HTTP/1.1\r\nHost: x\r\n"
            "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\nConnection: "
            "close\r\n\r\n";
        const std::string piece(chunk, ' ');
        for (std::size_t sent = 0; sent < size; sent += chunk) {
            char length[32];
            std::snprintf(length, sizeof length, "%zx\r\n", chunk);
            request += length + piece + "\r\n";
        }
        request += "0\r\n\r\n";
        const int socket = connectTo(port);
        std::thread writer([&] { sendAll(socket, request); });
        const std::string reply = readUntilClosed(socket, 5000ms);
        writer.join();
        ::close(socket);
        return reply;
    };
    // Over 1 MiB in large chunks (read, then measured) and in small ones (cut off while read).
    EXPECT_EQ(statusOf(chunked(1024 * 1024 + 32 * 1024, 16 * 1024)), 413);
    EXPECT_EQ(statusOf(chunked(256 * 1024 * 1024, 64 * 1024)), 413);
    const std::string small = chunked(1024, 256);
    EXPECT_EQ(statusOf(small), 200) << small;
    EXPECT_NE(bodyOf(small).find("\"err_code\":\"0002\""), std::string::npos)
        << "a small chunked body reaches the API: " << small;
    const std::string log = finalLog();
    EXPECT_NE(log.find("413 refused"), std::string::npos) << log;
}

// A form is held to the body limit of 1 MiB, not to a form library's 8 KiB, and a body over the
// limit is refused with a log line that says why, whether its length is just over the limit or
// far over it (refused before a byte of it is read).
TEST_F(ServerLimitsTest, FormsAreTakenToTheBodyLimitAndA413SaysWhy) {
    start({});
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10);
    struct Case {
        std::size_t size;
        int status;
    };
    const Case cases[] = {{900 * 1024, 200}, {1024 * 1024 + 10, 413}};
    for (const Case& c : cases) {
        const std::string form = "user_id=u&score=1&pad=" + std::string(c.size, 'a');
        auto result =
            client.Post("/api/v1/ranking/register", form, "application/x-www-form-urlencoded");
        ASSERT_TRUE(result) << c.size;
        EXPECT_EQ(result->status, c.status) << c.size;
    }
    // Its head alone is answered.
    const int socket = connectTo(port);
    sendAll(socket,
            "POST /api/v1/ranking/register HTTP/1.1\r\nHost: x\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 8388608\r\n\r\n");
    const std::string reply = readUntilClosed(socket, 3000ms);
    ::close(socket);
    EXPECT_EQ(statusOf(reply), 413) << reply;
    const std::string log = finalLog();
    EXPECT_NE(log.find("POST /api/v1/ranking/register 200 err_code=0002"), std::string::npos)
        << log;
    EXPECT_NE(log.find("POST /api/v1/ranking/register 413 refused: the request's body is too "
                       "large"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("- - 413 refused: the request's body is too large"), std::string::npos)
        << log;
}

TEST_F(ServerLimitsTest, RangesAreJoinedAndNeverAnswerMoreThanTheFile) {
    start({});
    std::string file(1000000, '\0');
    // A repeating alphabet makes a slice from a wrong offset visible: byte 10 is 'k' and byte 11
    // is 'l'.
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>('a' + i % 26);
    std::ofstream(scratch.path() + "content/area.zip", std::ios::binary) << file;

    std::string fiveHundred = "bytes=";
    // Every one of the 500 ranges asks for the whole file; answered one by one they would come to
    // 500 MB.
    for (int i = 0; i < 500; ++i) fiveHundred += i ? ",0-" : "0-";
    struct Case {
        std::string range;
        int status;
        std::string body;
        std::string contentRange;
    };
    // Overlapping ranges join (0-99 and 50-149 give 150 bytes), and so do touching ones (10-19 and
    // 20-29 give 20). "-10" means the last ten bytes, from 999990. Ranges with a gap between them
    // get the whole file with 200, and a start past the end gets 416.
    const Case cases[] = {
        {fiveHundred, 206, file, "bytes 0-999999/1000000"},
        {"bytes=0-99,50-149", 206, file.substr(0, 150), "bytes 0-149/1000000"},
        {"bytes=10-19,20-29", 206, file.substr(10, 20), "bytes 10-29/1000000"},
        {"bytes=-10", 206, file.substr(999990), "bytes 999990-999999/1000000"},
        {"bytes=0-9,100-109", 200, file, ""},
        {"bytes=2000000-", 416, "range not satisfiable\n", "bytes */1000000"},
    };
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(5);
    for (const Case& c : cases) {
        auto result = client.Get("/area.zip", {{"Range", c.range}});
        ASSERT_TRUE(result) << c.range.substr(0, 30);
        EXPECT_EQ(result->status, c.status) << c.range.substr(0, 30);
        EXPECT_LE(result->body.size(), file.size());
        // Compared inside EXPECT_TRUE so that a failure prints the size and not a megabyte of
        // text.
        EXPECT_TRUE(result->body == c.body) << c.range.substr(0, 30) << ": " << result->body.size();
        // A missing header reads as an empty string, which is what the 200 case expects.
        EXPECT_EQ(result->get_header_value("Content-Range"), c.contentRange);
    }
}

// Requests whose length the server and a proxy in front of it might read differently: each is
// answered once, its connection is closed, so the bytes after it are never served as a request
// of their own, and it is logged as one line with its reason.
TEST_F(ServerLimitsTest, RequestsOfDoubtfulLengthAreRefusedOnceAndTheirConnectionClosed) {
    server::ConnectionLimits limits;
    limits.keepAliveTimeout = 2000ms;
    start(limits);
    const std::string smuggled = "GET /api/v1/ranking/12/list HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string post =
        "POST /api/v1/ranking/register HTTP/1.1\r\nHost: x\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n";
    std::string trailers;
    while (trailers.size() < 1800 * 1024) trailers += "X-Trailer: 0123456789\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
        const char* logged;
    };
    const Case cases[] = {
        {"a malformed chunk size", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n\r\n" + smuggled,
         400, "400 refused: the request's chunked body is malformed"},
        {"a chunk without its CRLF",
         post + "Transfer-Encoding: chunked\r\n\r\n3\r\nabcX\r\n0\r\n\r\n" + smuggled, 400,
         "400 refused: the request's chunked body is malformed"},
        {"Content-Length with chunked",
         post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled, 400,
         "400 refused: the request has both Content-Length and Transfer-Encoding"},
        {"a coding other than chunked",
         post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n" + smuggled, 501,
         "501 refused: the request's Transfer-Encoding is not chunked"},
        {"two Content-Lengths",
         post + "Content-Length: 0\r\nContent-Length: " + std::to_string(smuggled.size()) +
             "\r\n\r\n" + smuggled,
         400, "400 refused: the request's Content-Length is malformed or given twice"},
        {"a folded Transfer-Encoding",
         post + "Transfer-Encoding:\r\n chunked\r\n\r\n0\r\n\r\n" + smuggled, 400,
         "400 refused: the request has a malformed header line"},
        {"1.8 MB of trailer lines",
         post + "Transfer-Encoding: chunked\r\n\r\n0\r\n" + trailers + "\r\n" + smuggled, 400,
         "400 refused: the request's chunked body has trailer fields"},
    };
    for (const Case& c : cases) {
        const int socket = connectTo(port);
        std::thread writer([&] { sendAll(socket, c.request); });
        const std::string reply = readUntilClosed(socket, 4000ms);
        writer.join();
        ::close(socket);
        EXPECT_EQ(statusOf(reply), c.status) << c.what << ": " << reply.substr(0, 300);
        std::size_t replies = 0;
        for (std::size_t at = reply.find("HTTP/1.1 "); at != std::string::npos;
             at = reply.find("HTTP/1.1 ", at + 1))
            ++replies;
        EXPECT_EQ(replies, 1u) << c.what << ": the bytes after it were served: " << reply;
    }
    // A body the library does not read (a GET's) is not taken for the next request either.
    const int socket = connectTo(port);
    sendAll(socket, "GET /api/v1/ranking/12/list HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                        std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled);
    const std::string reply = readUntilClosed(socket, 4000ms);
    ::close(socket);
    EXPECT_EQ(statusOf(reply), 200) << reply;
    EXPECT_EQ(reply.find("HTTP/1.1 ", 1), std::string::npos) << reply;

    const std::string log = finalLog();
    for (const Case& c : cases) EXPECT_NE(log.find(c.logged), std::string::npos) << c.what;
    const auto lines = std::count(log.begin(), log.end(), '\n');
    EXPECT_EQ(lines, static_cast<long>(std::size(cases)) + 1) << "one line per request:\n"
                                                              << log.substr(0, 3000);
}

// Resident memory of this process (the server runs in it).
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Many clients of a large package that take it slowly cost the server their socket buffers, not
// the package's size each: a file is sent in pieces as it is taken, never read whole.
TEST_F(ServerLimitsTest, ManySlowReadersOfALargeFileDoNotEachCostItsSize) {
    start({}, 12);
    constexpr std::size_t kSize = 16 * 1024 * 1024;
    std::string file(kSize, '\0');
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>('a' + i % 26);
    std::ofstream(scratch.path() + "content/area.zip", std::ios::binary) << file;
    const std::size_t before = residentBytes();
    std::vector<int> readers;
    for (int i = 0; i < 12; ++i) {
        const int socket = connectTo(port);
        ASSERT_GE(socket, 0);
        sendAll(socket, "GET /area.zip HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        readers.push_back(socket);
    }
    // Every reader has been answered as far as its socket takes, and reads nothing yet.
    std::this_thread::sleep_for(800ms);
    const std::size_t during = residentBytes();
    EXPECT_LT(during, before + 48 * 1024 * 1024)
        << "12 readers of a 16 MB file took " << (during - before) / (1024 * 1024) << " MB";
    for (int socket : readers) {
        const std::string reply = readUntilClosed(socket, 20000ms);
        ::close(socket);
        EXPECT_EQ(statusOf(reply), 200);
        EXPECT_TRUE(bodyOf(reply) == file) << "got " << bodyOf(reply).size() << " bytes";
    }
}

}  // namespace

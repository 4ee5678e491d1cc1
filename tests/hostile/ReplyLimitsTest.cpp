// Replies that never end, expand without bound or trickle in: the game's requests stop reading at
// their kind's limit or deadline, before the memory fills or the player waits for ever.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "HostileSupport.h"
#include "engine/io/HttpClient.h"
#include "online/ZenoManager.h"

namespace {

using namespace std::chrono_literals;

// Serves the backend's paths with replies no backend would send; counts the bytes it managed to
// hand over, so a test can tell a client that stopped reading from one that read everything.
class HostileBackend {
public:
    HostileBackend() {
        const std::string block(64 * 1024, ' ');
        server_.routes().Get(
            "/endless/.*", [this, block](const httplib::Request&, httplib::Response& response) {
                response.set_chunked_content_provider(
                    "application/json", [this, block](std::size_t, httplib::DataSink& sink) {
                        sent_ += block.size();
                        // 1.5 GiB at most, should nobody stop reading.
                        if (sent_ > (3ull << 29)) {
                            sink.done();
                            return true;
                        }
                        return sink.write(block.data(), block.size());
                    });
            });
        // 64 MiB of spaces in about 64 KB: small on the wire, far past any limit unpacked.
        bomb_ = hostiletest::compressed("{\"err_code\":\"0\"," + std::string(64u << 20, ' ') + "}",
                                        15 + 16);
        server_.routes().Get("/bomb/.*",
                             [this](const httplib::Request&, httplib::Response& response) {
                                 response.set_header("Content-Encoding", "gzip");
                                 response.set_content(bomb_, "application/json");
                                 sent_ += bomb_.size();
                             });
        server_.start();
    }

    std::string url(const char* kind) const { return server_.baseUrl() + kind + "/"; }
    std::size_t sent() const { return sent_; }

private:
    hostiletest::ScriptedServer server_;
    std::string bomb_;
    std::atomic<std::size_t> sent_{0};
};

TEST(ReplyLimits, TheBackendClientStopsReadingAtItsLimit) {
    HostileBackend backend;
    for (const char* kind : {"endless", "bomb"}) {
        SCOPED_TRACE(kind);
        hostiletest::ScratchDirectory device;
        const hostiletest::ToolRun run =
            hostiletest::runTool(std::string("zeno login --base-url ") + backend.url(kind) +
                                 " --dir '" + device.path() + "'");
        EXPECT_EQ(run.signal, 0) << run.output;
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("Zeno_REQUEST_FAILED_LOGIN"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("larger than " +
                                  std::to_string(Zeno::ZenoManager::kMaxReplyBytes) + " bytes"),
                  std::string::npos)
            << run.output;
    }
    // The endless reply was cut off near the limit, not read to its end.
    EXPECT_LT(backend.sent(), 256u << 20);
}

// A server that answers, then sends a byte now and then: never silent long enough for the read
// time-out, so only a deadline on the whole exchange ends it.
TEST(ReplyLimits, ATrickledReplyEndsAtTheDeadline) {
    hostiletest::ScriptedServer server;
    std::atomic<bool> stop{false};
    server.routes().Get("/trickle", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain",
                                              [&](std::size_t, httplib::DataSink& sink) {
                                                  std::this_thread::sleep_for(50ms);
                                                  if (stop) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  return sink.write("x", 1);
                                              });
    });
    server.start();
    engine::HttpClient client;
    engine::HttpRequest request = engine::HttpRequest::get(server.baseUrl() + "trickle");
    request.readTimeout = 2s;
    request.totalTimeout = 700ms;
    const auto started = std::chrono::steady_clock::now();
    const engine::HttpResponse reply = client.sendAndWait(request);
    const auto taken = std::chrono::steady_clock::now() - started;
    stop = true;
    EXPECT_FALSE(reply.succeeded);
    EXPECT_NE(reply.errorText.find("deadline"), std::string::npos) << reply.errorText;
    EXPECT_LT(taken, 2s);

    // Without a deadline of its own, the request gets the client's.
    client.setLimits(500ms, 0);
    stop = false;
    const engine::HttpResponse byDefault =
        client.sendAndWait(engine::HttpRequest::get(server.baseUrl() + "trickle"));
    stop = true;
    EXPECT_NE(byDefault.errorText.find("deadline: no whole reply within 500 ms"), std::string::npos)
        << byDefault.errorText;
}

// Headers without end, and a body with no limit of its own: the client's bounds hold.
TEST(ReplyLimits, HeaderFloodsAndUnlimitedRequestsAreBounded) {
    hostiletest::ScriptedServer server;
    server.routes().Get("/headers", [](const httplib::Request&, httplib::Response& response) {
        for (int index = 0; index < 5000; ++index)
            response.set_header("X-Filler-" + std::to_string(index), std::string(100, 'h'));
        response.set_content("{}", "application/json");
    });
    server.routes().Get("/body", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(3u << 20, 'b'), "application/octet-stream");
    });
    server.start();
    engine::HttpClient client;
    const engine::HttpResponse flooded =
        client.sendAndWait(engine::HttpRequest::get(server.baseUrl() + "headers"));
    EXPECT_FALSE(flooded.succeeded);
    EXPECT_NE(flooded.errorText.find("headers are larger than"), std::string::npos)
        << flooded.errorText;
    EXPECT_TRUE(flooded.headers.size() < 5000u);

    EXPECT_EQ(client.maxBodyBytes(), 16u << 20);
    client.setLimits(0ms, 1u << 20);
    const engine::HttpResponse large =
        client.sendAndWait(engine::HttpRequest::get(server.baseUrl() + "body"));
    EXPECT_FALSE(large.succeeded);
    EXPECT_EQ(large.errorText, "the reply is larger than 1048576 bytes");
    EXPECT_TRUE(large.body.empty());
}

}  // namespace

// The HTTP client against a real server on 127.0.0.1.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "IoTestSupport.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/io/Log.h"

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using namespace std::chrono_literals;

namespace {

// A server with the routes the tests need; "/slow" holds its reply until the test ends.
class TestServer {
public:
    // Routes are registered first, then the port is bound, then the listening thread starts. The
    // loop at the end waits until the server runs, so a test may send its first request as soon as
    // the fixture exists.
    TestServer() {
        // Each kept-alive connection holds a server thread, and the tests keep many open.
        server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
        // The query value comes back in the body, so "/hello?n=7" answers "hello 7" and a test can
        // tell which request a reply belongs to.
        server_.Get("/hello", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("hello " + request.get_param_value("n"), "text/plain");
        });
        server_.Get("/binary", [](const httplib::Request&, httplib::Response& response) {
            std::string bytes;
            // Counts 0 to 250 and starts over, so the body holds zero bytes and bytes above 127.
            // Code that treated it as a C string would stop at the very first byte.
            for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i % 251);
            response.set_content(bytes, "application/octet-stream");
        });
        server_.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            // Sends one request header back under another name, which lets a test see that its own
            // header went over the wire.
            response.set_header("X-Echo-Header", request.get_header_value("X-Bonbon"));
            response.set_content(request.body, request.get_header_value("Content-Type"));
        });
        server_.Get("/status/500", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            response.set_content("server trouble", "text/plain");
        });
        server_.Get("/redirect", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/hello?n=redirected");
        });
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex_);
            // The predicate guards against spurious wake-ups and against a release that came
            // before the wait. The handler goes on waiting when the client gives up, until the
            // destructor releases it or five seconds pass.
            released_.wait_for(lock, 5s, [this] { return release_; });
            response.set_content("late", "text/plain");
        });
        server_.Get("/set-cookie", [](const httplib::Request&, httplib::Response& response) {
            // Max-Age gives the cookie an hour, far longer than a test runs, so it cannot expire
            // between two requests.
            response.set_header("Set-Cookie", "session=abc123; Path=/; Max-Age=3600");
            response.set_content("set", "text/plain");
        });
        server_.Get("/show-cookie",
                    [](const httplib::Request& request, httplib::Response& response) {
                        response.set_content(request.get_header_value("Cookie"), "text/plain");
                    });
        // The system picks a free port. It must be stored before a test calls url(), which builds
        // every address from it.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }

    // The order matters: held "/slow" handlers are released first, then the server stops, then the
    // thread is joined. If the handlers were not released, the join could last until their five
    // seconds were over. If the thread were not joined, its destructor would terminate the
    // program.
    ~TestServer() {
        {
            // The flag changes under the mutex so that a handler between its check and its sleep
            // cannot miss the notification.
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }

    // The path must begin with "/", since it directly follows the port number.
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    // Guarded by mutex_, since handlers read it on server threads while the destructor sets it.
    bool release_ = false;
};

// A loopback port nobody listens on.
int closedPort() {
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind lets the system choose a free one. getsockname then
    // reports which one it was, and closing the socket leaves that port without a listener.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    // The socket address holds the port in network byte order, while a URL needs the plain number.
    return ntohs(address.sin_port);
}

// A self-signed certificate for 127.0.0.1, made afresh for each run.
struct SelfSignedCertificate {
    // Fills in the serial number, validity, public key and names, then signs with the
    // certificate's own key. Signing comes last because the signature covers all the fields set
    // before it.
    SelfSignedCertificate() {
        key = EVP_EC_gen("P-256");
        certificate = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Offsets in seconds from now: valid at once and for one hour, so the certificate is not
        // refused for its dates.
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        // This points into the certificate itself, so the entry added below changes the subject
        // without a further set call.
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // The issuer equals the subject, so no other authority stands behind the certificate.
        X509_set_issuer_name(certificate, name);
        X509_sign(certificate, key, EVP_sha256());
    }
    ~SelfSignedCertificate() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
};

// Member order matters, since members are destroyed in reverse. The client goes first and cancels
// its transfers while the server still lives, then the server stops, and the scratch directory is
// removed last.
class HttpClientTest : public ::testing::Test {
protected:
    // The queue is shared by the whole process, so callbacks left by an earlier test are run here,
    // before this test counts on an empty queue.
    void SetUp() override { engine::MainThreadQueue::shared().drain(); }

    iotest::ScratchDirectory scratch;
    TestServer server;
    HttpClient client;
};

// Splits the transfer from the delivery: first the transfer ends with nobody draining, then a
// drain runs the callback on this thread.
TEST_F(HttpClientTest, RepliesArriveOnTheMainThreadWhenItDrains) {
    const auto mainThread = std::this_thread::get_id();
    std::optional<HttpResponse> reply;
    bool onMainThread = false;
    auto request = HttpRequest::get(server.url("/hello?n=1"));
    request.tag = "greeting";
    client.send(request, [&](HttpResponse response) {
        onMainThread = std::this_thread::get_id() == mainThread;
        reply = std::move(response);
    });
    // Wait for the transfer without draining: the callback must not have run yet.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // activeCount() falls to zero when the transfer is over, even though its callback has not run.
    // The deadline keeps a stuck transfer from hanging the test.
    while (client.activeCount() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(reply.has_value());
    ASSERT_TRUE(iotest::drainUntil([&] { return reply.has_value(); }));
    EXPECT_TRUE(onMainThread);
    EXPECT_TRUE(reply->succeeded);
    EXPECT_EQ(reply->statusCode, 200);
    EXPECT_EQ(reply->body, "hello 1");
    EXPECT_EQ(reply->errorText, "");
    EXPECT_EQ(reply->tag, "greeting");
    EXPECT_EQ(reply->url, server.url("/hello?n=1"));
    // The server sends "Content-Type", so this lookup also shows that header names match
    // regardless of case.
    EXPECT_EQ(reply->header("content-type"), "text/plain");
}

TEST_F(HttpClientTest, PostSendsBodyAndHeaders) {
    // The length 3 is given because the text starts with a zero byte, at which the plain
    // constructor would stop. The body thus mixes UTF-8, a zero and a 0xff, and must come back
    // unchanged.
    std::string body =
        std::string("user_id=7&name=caf\xc3\xa9&bytes=") + std::string("\0\x01\xff", 3);
    auto request = HttpRequest::post(server.url("/echo"), body)
                       .header("Content-Type", "application/x-www-form-urlencoded")
                       .header("X-Bonbon", "sweet");
    HttpResponse reply = client.sendAndWait(request);
    EXPECT_TRUE(reply.succeeded) << reply.errorText;
    EXPECT_EQ(reply.body, body);
    EXPECT_EQ(reply.header("X-Echo-Header"), "sweet");

    HttpResponse binary = client.sendAndWait(HttpRequest::get(server.url("/binary")));
    ASSERT_EQ(binary.body.size(), 300000u);
    // The cast is needed where char is signed: there the byte 250 would read as -6.
    EXPECT_EQ(static_cast<unsigned char>(binary.body[250]), 250);
    // Index 251 is where the pattern starts over, since 251 % 251 is 0. A lost or doubled byte
    // before it would shift this value.
    EXPECT_EQ(binary.body[251], 0);

    // The client follows the redirect by itself, so the reply is the one from "/hello" and not the
    // 302.
    HttpResponse redirected = client.sendAndWait(HttpRequest::get(server.url("/redirect")));
    EXPECT_TRUE(redirected.succeeded);
    EXPECT_EQ(redirected.body, "hello redirected");
}

// Runs each kind of failure through the same checks: sendAndWait returns a reply with succeeded
// false, a reason in errorText, and the same reason in the log.
TEST_F(HttpClientTest, FailuresAreFailedRepliesWithTheirReason) {
    struct Case {
        const char* name;
        HttpRequest request;
        // The HTTP status, or 0 where no HTTP response came at all, as with a refused connection
        // or a time-out.
        long status;
        // Null skips the body check, as for the 404, whose page comes from the server library.
        const char* body;
        // A part of the expected reason. "onnect" leaves out the first letter so that "Connect"
        // and "connect" both match.
        const char* errorContains;
    };
    auto timedOut = HttpRequest::get(server.url("/slow"));
    // Far below the five seconds "/slow" may hold its reply, so the client's limit is what ends
    // the request.
    timedOut.readTimeout = 200ms;
    const Case cases[] = {
        {"not found", HttpRequest::get(server.url("/nowhere")), 404, nullptr, "404"},
        {"server error", HttpRequest::get(server.url("/status/500")), 500, "server trouble", "500"},
        {"refused", HttpRequest::get("http://127.0.0.1:" + std::to_string(closedPort()) + "/hello"),
         0, "", "onnect"},
        {"read time-out", timedOut, 0, "", "time-out"},
        {"no such protocol", HttpRequest::get("file:///etc/hostname"), 0, "", ""},
        {"malformed URL", HttpRequest::get("http://"), 0, "", ""},
        {"empty URL", HttpRequest::get(""), 0, "", "URL"},
        {"header injection", HttpRequest::get(server.url("/hello")).header("X-A", "1\r\nX-B: 2"), 0,
         "", "header"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new capture for each case, so a line logged by an earlier case cannot satisfy the
        // check below.
        engine::LogCapture log;
        HttpResponse reply = client.sendAndWait(testCase.request);
        EXPECT_FALSE(reply.succeeded);
        EXPECT_EQ(reply.statusCode, testCase.status);
        if (testCase.body) {
            EXPECT_EQ(reply.body, testCase.body);
        }
        EXPECT_FALSE(reply.errorText.empty());
        EXPECT_NE(reply.errorText.find(testCase.errorContains), std::string::npos)
            << reply.errorText;
        EXPECT_TRUE(log.contains(reply.errorText)) << "failures are logged";
    }
}

// One request is held by the server while thirty others run. All thirty must arrive while the held
// one is still open.
TEST_F(HttpClientTest, ManyRequestsAreInFlightAtOnce) {
    constexpr int kRequests = 30;
    // Sized beforehand, so each callback fills the slot of its own index and the order of arrival
    // does not matter.
    std::vector<std::optional<HttpResponse>> replies(kRequests);
    // Shared: the held reply is cancelled when the fixture's client goes, after this body ends.
    auto slow = std::make_shared<std::optional<HttpResponse>>();
    // A reply the server holds back must not hold back the others.
    auto held = HttpRequest::get(server.url("/slow"));
    // If requests ran one after another, this one would time out and deliver its failure before
    // the thirty arrived, and the check that slow is still empty would fail.
    held.readTimeout = 3s;
    client.send(held, [slow](HttpResponse response) { *slow = std::move(response); });
    for (int i = 0; i < kRequests; ++i) {
        client.send(HttpRequest::get(server.url("/hello?n=" + std::to_string(i))),
                    [&, i](HttpResponse response) { replies[i] = std::move(response); });
    }
    ASSERT_TRUE(iotest::drainUntil([&] {
        return std::all_of(replies.begin(), replies.end(),
                           [](auto& reply) { return reply.has_value(); });
    }));
    EXPECT_FALSE(slow->has_value());
    for (int i = 0; i < kRequests; ++i) {
        EXPECT_TRUE(replies[i]->succeeded);
        EXPECT_EQ(replies[i]->body, "hello " + std::to_string(i));
    }
}

// Covers the jar from four sides: the same client, a request without cookies, the file on disk,
// and a second client that can know the cookie only from that file.
TEST_F(HttpClientTest, CookiesAreKeptOnRequestAndSurviveANewClient) {
    std::string jar = scratch / "jar.txt";
    auto withCookies = [&](const std::string& path) {
        auto request = HttpRequest::get(server.url(path));
        request.useCookies = true;
        request.cookieFile = jar;
        return request;
    };
    EXPECT_TRUE(client.sendAndWait(withCookies("/set-cookie")).succeeded);
    EXPECT_EQ(client.sendAndWait(withCookies("/show-cookie")).body, "session=abc123");
    // The same client has just used the jar, so this shows that the choice belongs to the request
    // and does not stick to the client.
    EXPECT_EQ(client.sendAndWait(HttpRequest::get(server.url("/show-cookie"))).body, "")
        << "no cookies unless asked for";
    EXPECT_NE(engine::FileUtils::shared().readText(jar).find("abc123"), std::string::npos);

    HttpClient restarted;
    EXPECT_EQ(restarted.sendAndWait(withCookies("/show-cookie")).body, "session=abc123");

    // Without a file name the jar lies in the writable directory.
    auto request = HttpRequest::get(server.url("/set-cookie"));
    // No cookieFile is set, so the default applies. The fixture's scratch directory redirects the
    // writable path, which keeps this jar out of other tests.
    request.useCookies = true;
    EXPECT_TRUE(client.sendAndWait(request).succeeded);
    EXPECT_EQ(HttpClient::defaultCookieFile(),
              engine::FileUtils::shared().writablePath() + "cookies.txt");
    EXPECT_TRUE(engine::FileUtils::shared().isFileExist(HttpClient::defaultCookieFile()));
}

TEST_F(HttpClientTest, TimeoutsHaveClientDefaultsThatRequestsOverride) {
    EXPECT_EQ(client.connectTimeout(), 30s);
    EXPECT_EQ(client.readTimeout(), 60s);
    // The first value is the connect limit, the second the read limit. Only the read limit matters
    // for "/slow", which accepts the connection at once.
    client.setTimeouts(2s, 150ms);
    EXPECT_EQ(client.readTimeout(), 150ms);
    HttpResponse byDefault = client.sendAndWait(HttpRequest::get(server.url("/slow")));
    EXPECT_FALSE(byDefault.succeeded);
    // The error text names the limit that ran out, so the test can tell the client's 150 ms from
    // the request's 100 ms below.
    EXPECT_NE(byDefault.errorText.find("150 ms"), std::string::npos) << byDefault.errorText;

    auto ownTimeout = HttpRequest::get(server.url("/slow"));
    ownTimeout.readTimeout = 100ms;
    HttpResponse overridden = client.sendAndWait(ownTimeout);
    EXPECT_NE(overridden.errorText.find("100 ms"), std::string::npos) << overridden.errorText;
}

TEST_F(HttpClientTest, HttpsRefusesACertificateNobodyVouchesFor) {
    // Declared before the server that uses it, so the key and certificate outlive that server.
    SelfSignedCertificate identity;
    httplib::SSLServer secure(identity.certificate, identity.key);
    ASSERT_TRUE(secure.is_valid());
    // A plain bool is enough: the server thread may write it, and it is read only after that
    // thread is joined.
    bool served = false;
    secure.Get("/secret", [&](const httplib::Request&, httplib::Response& response) {
        served = true;
        response.set_content("secret", "text/plain");
    });
    int port = secure.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { secure.listen_after_bind(); });
    while (!secure.is_running()) std::this_thread::sleep_for(1ms);

    engine::LogCapture log;
    HttpResponse reply = client.sendAndWait(
        HttpRequest::get("https://127.0.0.1:" + std::to_string(port) + "/secret"));
    // Stopped and joined before the checks, so the thread is finished whatever they find.
    secure.stop();
    thread.join();
    EXPECT_FALSE(reply.succeeded);
    EXPECT_EQ(reply.body, "");
    EXPECT_FALSE(served) << "the request never reached a server whose certificate failed";
    EXPECT_NE(reply.errorText.find("certificate"), std::string::npos) << reply.errorText;
}

// The callback still runs after its client is gone, with a failed reply, because it is delivered
// through the shared main-thread queue.
TEST_F(HttpClientTest, DestroyingTheClientCancelsTransfersInFlight) {
    std::optional<HttpResponse> reply;
    {
        HttpClient shortLived;
        auto request = HttpRequest::get(server.url("/slow"));
        shortLived.send(request, [&](HttpResponse response) { reply = std::move(response); });
        // Gives the transfer time to get under way. It cannot finish by itself, as "/slow" is
        // still holding the reply when the block ends.
        std::this_thread::sleep_for(50ms);
    }
    // One second is well below the server's five, so a late reply from "/slow" cannot pass for the
    // cancellation.
    ASSERT_TRUE(iotest::drainUntil([&] { return reply.has_value(); }, 1s));
    EXPECT_FALSE(reply->succeeded);
    EXPECT_NE(reply->errorText.find("cancelled"), std::string::npos);
}

}  // namespace

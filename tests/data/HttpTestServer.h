// A real HTTP server on 127.0.0.1 for the download tests, made the content server of the
// deployment for its lifetime.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "deployment/DeploymentSettings.h"

namespace datatest {

class HttpTestServer {
public:
    HttpTestServer() {
        // One request a connection, so stopping never waits for an idle keep-alive connection.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        DeploymentSettings::set(DeploymentSettingsKey::ContentBaseUrl, baseUrl());
    }
    ~HttpTestServer() {
        server_.stop();
        thread_.join();
        DeploymentSettings::reset();
    }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    httplib::Server& server() { return server_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A content base address where nothing listens: a port the system just handed out and took back.
inline void pointContentAtNothing() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    DeploymentSettings::set(DeploymentSettingsKey::ContentBaseUrl,
                            "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
}

}  // namespace datatest

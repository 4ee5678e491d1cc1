// A loopback HTTP server whose answer to each path is set by the test; it counts the requests
// of every path. Stands in for outside services sending what they like.
#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace onlinetest {

// The server listens on a thread of its own while the test calls the public methods, so answers_
// and counts_ are touched only under mutex_.
class PathServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        int delayMilliseconds = 0;
    };

    PathServer() {
        auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            Answer answer;
            {
                // The lock covers just the count and the lookup. The answer is copied out, so a
                // delayed reply holds up neither other requests nor the test's own calls.
                std::lock_guard lock(mutex_);
                ++counts_[request.path];
                auto found = answers_.find(request.path);
                // A path with no answer set gets a 404, yet it has already been counted.
                if (found == answers_.end()) {
                    response.status = 404;
                    return;
                }
                answer = found->second;
            }
            if (answer.delayMilliseconds > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMilliseconds));
            response.status = answer.status;
            response.set_content(answer.body, answer.contentType);
        };
        http_.set_keep_alive_max_count(1);
        http_.set_payload_max_length(16 * 1024 * 1024);
        http_.Get(".*", handler);
        http_.Post(".*", handler);
        // The system picks a free port, and url() builds on the number kept here.
        port_ = http_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http_.listen_after_bind(); });
        while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PathServer() {
        // stop() makes listen_after_bind() return, so the join can finish before the members that
        // the thread uses are destroyed.
        http_.stop();
        thread_.join();
    }

    void answer(const std::string& path, Answer answer) {
        std::lock_guard lock(mutex_);
        // Setting a path again replaces its answer for later requests; its count carries on.
        answers_[path] = std::move(answer);
    }
    int count(const std::string& path) {
        std::lock_guard lock(mutex_);
        // A path not yet requested gives 0, as the map adds a zero entry for it.
        return counts_[path];
    }
    // The path must begin with a slash, since it follows the port directly.
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server http_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, int> counts_;
};

}  // namespace onlinetest

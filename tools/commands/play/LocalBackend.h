// The designers' backend: a bonbon-server in this process on a free local port, with its data in
// the launcher's throw-away folder, and the game's backend client pointed at it and signed in.
#pragma once

#include <memory>
#include <string>

namespace server {
class BonbonServer;
}

namespace stageplay {

class LocalBackend {
public:
    LocalBackend();
    ~LocalBackend();
    LocalBackend(const LocalBackend&) = delete;
    LocalBackend& operator=(const LocalBackend&) = delete;

    // Starts the server with its data below `folder`, points the backend client at it and asks
    // for a new player, the ranking boards and a purse of coins to try continues and items with.
    // False with the reason when the server cannot start.
    bool start(const std::string& folder, std::string* error);
    void stop();
    int port() const;

private:
    std::unique_ptr<server::BonbonServer> server_;
};

}  // namespace stageplay

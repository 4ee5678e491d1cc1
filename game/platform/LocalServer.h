#pragma once

// The game's own bonbon-server, for a player whose settings name no backend: a child process on
// a free local port, with its database in the player's data folder and the content (the served
// files and the stages packed for its address) copied there too. The server dies with the game:
// stop() ends it, and the kernel ends it when the game itself dies, however it dies.

#include <sys/types.h>

#include <string>

class LocalServer {
public:
    struct Programs {
        std::string server;  // bonbon-server
        std::string tool;    // bonbon-tool, which packs the stages
    };

    LocalServer() = default;
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // bonbon-server and bonbon-tool near the running program: PREFIX/bin when installed, the
    // build's server/ and tools/ when run from a build tree. Empty members when not found.
    static Programs findPrograms();

    // Starts the server with its files below `dataFolder` ("server" for the database and log,
    // "content" for what it serves), serving `content`'s served files and stages and the test
    // accounts' pictures from `assets`. The stages are packed only when they changed or the
    // address moved: the last session's port is taken again while it is free. False with the
    // reason when the server does not start.
    bool start(const std::string& dataFolder, const std::string& content, const std::string& assets,
               const Programs& programs, std::string* error);
    // Points the game's deployment settings at the running server.
    void useForGame() const;
    // Ends the server and waits for it; nothing when none runs.
    void stop();

    int port() const { return port_; }
    std::string baseUrl() const;

private:
    bool spawn(int port, std::string* error);
    bool packStages(const std::string& stages, std::string* error) const;
    void addFirstTestAccounts(const std::string& assets) const;

    Programs programs_;
    std::string serverFolder_, servedFolder_;
    std::string stagesFolder_;  // the stage files the ranking scores are checked on
    pid_t pid_ = -1;
    int port_ = 0;
};

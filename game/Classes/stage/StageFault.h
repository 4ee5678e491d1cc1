#pragma once

// Why a stage file was refused: the file and what is wrong with it.

#include <string>

struct StageFault {
    std::string file;   // the stage file's path
    std::string fault;  // "no layer \"gim_back\"", "not JSON: ...", ...

    bool empty() const { return fault.empty(); }
    explicit operator bool() const { return !fault.empty(); }
    // "path: fault", the one line shown in logs and by the tool.
    std::string message() const { return file.empty() ? fault : file + ": " + fault; }

    friend bool operator==(const StageFault&, const StageFault&) = default;
};

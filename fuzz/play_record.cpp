// Any bytes as a play record, as a ranking registration may carry one: refused with a reason or
// read, never a crash; a record read is written back to the same record, and one of a few inputs
// is played on a fixture stage, which takes it or says why not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/PlayReplay.h"
#include "engine/io/Log.h"
#include "model/PlayRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::setSink([](engine::LogLevel, std::string_view) {});
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    PlayRecord record;
    std::string error;
    if (!PlayRecord::fromJson(text, &record, &error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    PlayRecord again;
    if (!PlayRecord::fromJson(record.toJson(), &again, &error)) __builtin_trap();
    if (again.toJson() != record.toJson()) __builtin_trap();
    if (record.inputs.size() <= 8) {
        // Played as stage 1 whatever it claims, so the board, not the stage check, meets it.
        record.stage = 1;
        PlayRecord::End end;
        if (!PlayReplay::run(record, BONBON_FUZZ_STAGE, &end, &error) && error.empty())
            __builtin_trap();
    }
    return 0;
}

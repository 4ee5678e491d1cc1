// Costs of the io layer: durable writes, value lists, the settings store, task queues, HTTP.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/core/MainThreadQueue.h"
#include "engine/io/FileUtils.h"
#include "engine/io/HttpClient.h"
#include "engine/io/TaskPool.h"
#include "engine/io/UserSettings.h"
#include "engine/io/ValueList.h"

namespace {

// Benchmarks write into the build tree's temporary directory (a real disk, as the game's is).
std::string scratchDirectory() {
    static std::string path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "bonbon-io-bench-XXXXXX").string();
        // mkdtemp fills in the X's inside the string's own buffer, so the pattern itself holds the
        // created name afterwards. The static lambda runs on the first call only, which gives all
        // benchmarks of one process the same directory.
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern + "/";
    }();
    return path;
}

// Every iteration writes the same path, so from the second one on the file already exists and the
// cost is that of replacing it.
void BM_AtomicWrite(benchmark::State& state) {
    auto& files = engine::FileUtils::shared();
    std::string path = scratchDirectory() + "write.bin";
    std::string data(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        if (!files.writeText(path, data)) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// Wall-clock time sets the iteration count and the rate, since time spent blocked on the disk is
// not CPU time.
BENCHMARK(BM_AtomicWrite)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->UseRealTime();

// An area package: 50 stage files of about 12 KB, written on the file queue as the installer does.
void BM_WritePackageOnFileQueue(benchmark::State& state) {
    auto& files = engine::FileUtils::shared();
    std::string directory = scratchDirectory() + "stages/";
    files.createDirectory(directory);
    std::string stage(12 << 10, '1');
    // Declared after the directory and the stage text, so the pool is destroyed before the strings
    // its tasks refer to.
    engine::TaskPool pool;
    for (auto _ : state) {
        for (int number = 1; number <= 50; ++number) {
            // The number is captured by value because the loop variable changes before a queued
            // task may run. The other names are references to locals that outlive the pool.
            pool.post("file", [&, number] {
                files.writeText(directory + "stage_" + std::to_string(number) + ".json", stage);
            });
        }
        // Brings the writes themselves into the timed iteration. Without the wait only the posting
        // would be measured, and tasks would pile up from one iteration to the next.
        pool.waitForQueue("file");
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_WritePackageOnFileQueue)->UseRealTime()->Unit(benchmark::kMillisecond);

// Builds integers of alternating sign, so minus signs and numbers of different lengths both occur:
// five entries give 0, 1, -2, 3, -4.
engine::Value history(int entries) {
    engine::ValueVector values;
    for (int i = 0; i < entries; ++i) values.emplace_back(i % 2 ? i : -i);
    return engine::Value(values);
}

void BM_ValueListFormat(benchmark::State& state) {
    engine::Value value = history(static_cast<int>(state.range(0)));
    // The result is otherwise unused; DoNotOptimize keeps the compiler from dropping the call.
    for (auto _ : state) benchmark::DoNotOptimize(engine::formatValueList(value));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ValueListFormat)->Arg(100)->Arg(10000);

void BM_ValueListParse(benchmark::State& state) {
    // Formatted once ahead of the loop, so only parsing is timed. The dereference relies on
    // formatting succeeding for a plain list of integers.
    std::string text = *engine::formatValueList(history(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(engine::parseValueList(text));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ValueListParse)->Arg(100)->Arg(10000);

// One changed value and a flush, as saving an install time does.
void BM_SettingsSetAndFlush(benchmark::State& state) {
    engine::UserSettings settings(scratchDirectory() + "settings.plist");
    // Gives the store twenty other entries, key_0 to key_19, so a flush has more to deal with than
    // the one value that changes.
    for (int key = 0; key < 20; ++key) settings.setInt("key_" + std::to_string(key), key);
    double time = 0;
    for (auto _ : state) {
        // The value grows by one in each iteration (1, 2, 3 and so on), so no flush follows a set
        // that left the value as it was.
        settings.setDouble("last_update_stage_1", time += 1);
        settings.flush();
    }
}
BENCHMARK(BM_SettingsSetAndFlush)->UseRealTime();

void BM_TaskRoundTrip(benchmark::State& state) {
    engine::TaskPool pool;
    int completed = 0;
    for (auto _ : state) {
        pool.post(
            "work", [] {}, [&] { ++completed; });
        // Wait first, drain second: the drain on this thread is there for the completion callback,
        // which can only be due once the work has run.
        pool.waitForQueue("work");
        engine::MainThreadQueue::shared().drain();
    }
    benchmark::DoNotOptimize(completed);
}
BENCHMARK(BM_TaskRoundTrip)->UseRealTime();

// An HTTP server inside the benchmark's process, listening from the end of the constructor until
// the destructor, so that no outside network enters the measurement.
class LoopbackServer {
public:
    LoopbackServer() {
        // Without it a small reply waits for the client's delayed acknowledgement (about 40 ms).
        server_.set_tcp_nodelay(true);
        server_.Get("/data", [](const httplib::Request& request, httplib::Response& response) {
            // The client chooses the reply's length through the query: size=1024 gives a body of
            // 1024 bytes.
            response.set_content(std::string(std::stoul(request.get_param_value("size")), 'd'),
                                 "application/octet-stream");
        });
        // Binding happens here, before the thread starts, so port_ is set before anyone can ask
        // for a url. The system picks a free port, which avoids clashes with other programs.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer() {
        // stop() makes listen_after_bind return, which lets the join finish. The join is required:
        // destroying a thread that is still joinable terminates the process.
        server_.stop();
        thread_.join();
    }
    std::string url(long size) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/data?size=" + std::to_string(size);
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

void BM_HttpGetLoopback(benchmark::State& state) {
    LoopbackServer server;
    engine::HttpClient client;
    auto request = engine::HttpRequest::get(server.url(state.range(0)));
    for (auto _ : state) {
        engine::HttpResponse reply = client.sendAndWait(request);
        if (!reply.succeeded) state.SkipWithError(reply.errorText.c_str());
    }
    // Counts body bytes only; the headers travel too but are left out of the rate.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HttpGetLoopback)->Arg(1 << 10)->Arg(1 << 20)->UseRealTime();

}  // namespace

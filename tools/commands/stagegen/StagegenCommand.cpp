// bonbon-tool stagegen: makes the stages of the area plans and measures them.
//
//   stagegen make PLAN... --out DIR [--jobs J] [--only N,M,...] [--table-plays N]
//       builds every stage of the plans, balances its limit and thresholds by simulated plays,
//       confirmed by the table's plays (N per stage, 500 by default), and writes
//       DIR/stage_N.json (a designer's file the plan names is kept, and balanced only when the
//       plan asks); one JSON line per stage on stdout, its "rate" the table's.
//   stagegen table DIR --plans PLAN... --out DOCS [--plays N] [--jobs J] [--item-coins C]
//       plays every stage file of DIR through `sim play --check`: the look-ahead player without
//       and with items, and the board's auto play; writes the designers' balancing page
//       (DOCS/stage_table.md), its rows (.json) and its curve (DOCS/stage_curve.png); the
//       totals as JSON on stdout.
#include <picojson.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ToolCommand.h"
#include "cli/JsonText.h"
#include "cli/Progress.h"
#include "commands/stage/StageLayoutRead.h"
#include "commands/stage/StageTilesets.h"
#include "commands/stagegen/StageBalancer.h"
#include "commands/stagegen/StageCurve.h"
#include "commands/stagegen/StageGenerator.h"
#include "commands/stagegen/StageMeasure.h"
#include "commands/stagegen/StagePlan.h"
#include "commands/stagegen/StageSummary.h"
#include "commands/stagegen/StageTablePage.h"
#include "engine/core/JsonReader.h"
#include "engine/io/FileUtils.h"
#include "stage/StageDataManager.h"
#include "stage/StageLint.h"
#include "stage/StageReader.h"
#include "stage/StageTypes.h"

namespace {

using tool::fail;
using tool::kExitBadInput;
using tool::kExitFailure;
using tool::kExitOk;
namespace fs = std::filesystem;

// Runs work(index) for every index in jobs processes (the engine is one per process) and
// returns each index's output line, in index order. Empty on a failed job. `progress` hears of
// every line as it arrives.
std::vector<std::string> runJobs(int count, int jobs, const std::function<std::string(int)>& work,
                                 cli::Progress* progress = nullptr) {
    // A slot stays empty until its index reports; both callers take an empty line as a failed job.
    std::vector<std::string> lines(static_cast<std::size_t>(count));
    long done = 0;
    // With one job the work runs in this process without a fork, and its lines are returned
    // exactly as they were made.
    if (jobs <= 1) {
        for (int index = 0; index < count; ++index) {
            lines[index] = work(index);
            if (progress) progress->update(++done);
        }
        return lines;
    }
    // Text still buffered here would be copied into each child by fork and could come out more
    // than once.
    std::cout.flush();
    struct Child {
        pid_t pid;
        int input;
        std::string received;
    };
    std::vector<Child> children;
    for (int job = 0; job < jobs; ++job) {
        int ends[2];
        if (pipe(ends) != 0) return {};
        const pid_t child = fork();
        if (child < 0) return {};
        if (child == 0) {
            close(ends[0]);
            // The child inherits the read ends of the children forked before it and has no use for
            // them.
            for (const Child& other : children) close(other.input);
            // Indices are dealt out in strides, so no two children share one and nothing has to be
            // coordinated: with four jobs, job 1 takes 1, 5, 9 and so on. A job numbered past the
            // last index finishes at once.
            for (int index = job; index < count; index += jobs) {
                // One line per index, newlines inside replaced, so the parent can split them.
                std::string line = work(index);
                std::replace(line.begin(), line.end(), '\n', ' ');
                // Lines of different children arrive interleaved, so each one carries its index in
                // front, as in "7 {...}".
                line = std::to_string(index) + " " + line + "\n";
                const char* data = line.data();
                std::size_t left = line.size();
                // A pipe may accept only part of a long line, so writing goes on from where the
                // last call stopped.
                while (left > 0) {
                    const ssize_t written = write(ends[1], data, left);
                    if (written <= 0) _exit(1);
                    data += written;
                    left -= static_cast<std::size_t>(written);
                }
            }
            close(ends[1]);
            // Leaves without running the exit handlers or flushing the stream buffers copied from
            // the parent.
            _exit(0);
        }
        // The parent must let go of its write end, and before the next fork. The read end reports
        // end of stream only when no process holds the write end, and the loop below waits for
        // that.
        close(ends[1]);
        children.push_back({child, ends[0], {}});
    }
    // Every child's lines as they come, so the progress line moves with the work.
    auto take = [&](std::string& received, bool all) {
        std::size_t end;
        // Cuts finished lines off the front and leaves a partial one for the next read. At end of
        // stream, with all set, a remainder without a newline is taken as a line too.
        while ((end = received.find('\n')) != std::string::npos || (all && !received.empty())) {
            const std::string line =
                received.substr(0, end == std::string::npos ? received.size() : end);
            received.erase(0, end == std::string::npos ? received.size() : end + 1);
            const auto space = line.find(' ');
            // Without a space there is no index to file the text under, so it is dropped and not
            // counted as progress.
            if (space == std::string::npos) continue;
            const int index = std::atoi(line.substr(0, space).c_str());
            if (index >= 0 && index < count) lines[index] = line.substr(space + 1);
            if (progress) progress->update(++done);
        }
    };
    // An entry belongs to the child at the same position, so entries are never removed; a finished
    // one gets the descriptor -1, which poll passes over.
    std::vector<pollfd> open;
    for (const Child& child : children) open.push_back({child.input, POLLIN, 0});
    for (std::size_t left = children.size(); left > 0;) {
        // Waits without a time limit until a pipe has data or closes. A signal only interrupts the
        // wait, so it is started again.
        if (poll(open.data(), open.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t index = 0; index < open.size(); ++index) {
            // The test is for any event, not just POLLIN, because a closed pipe may be reported as
            // a hang-up alone; the read below then returns 0 and ends that child's stream.
            if (open[index].fd < 0 || !open[index].revents) continue;
            char buffer[4096];
            // One read per ready pipe and round, so a talkative child does not hold up the others.
            // Lines longer than the buffer are pieced together in received.
            const ssize_t got = read(open[index].fd, buffer, sizeof buffer);
            if (got > 0) {
                children[index].received.append(buffer, got);
                take(children[index].received, false);
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            // End of stream and a real read error are handled alike: the rest is taken and the
            // child counts as finished.
            take(children[index].received, true);
            close(open[index].fd);
            open[index].fd = -1;
            --left;
        }
    }
    // Children are waited for after their pipes were read. The other way round, a child with more
    // output than a pipe holds would block in write and never exit.
    for (const Child& child : children) {
        int status = 0;
        waitpid(child.pid, &status, 0);
    }
    return lines;
}

bool readPlans(const std::vector<std::string>& paths, std::vector<StagePlan>* plans,
               std::string* where, std::string* fault) {
    for (const std::string& path : paths) {
        StagePlan plan;
        // The first plan that cannot be read ends the reading; where and fault are set only in
        // that case, and plans may already hold the earlier ones.
        if (!StagePlan::read(path, &plan, fault)) {
            *where = path;
            return false;
        }
        plans->push_back(std::move(plan));
    }
    // Stages are then worked through by area, whatever order the plans were named in.
    std::sort(plans->begin(), plans->end(),
              [](const StagePlan& a, const StagePlan& b) { return a.area < b.area; });
    return true;
}

// Reads single numbers and ranges: "4,7-9" gives 4, 7, 8, 9. For a range the first atoi stops at
// the dash and the second starts behind it. Empty text gives an empty list, which make takes as no
// restriction.
std::vector<int> parseList(const std::string& text) {
    std::vector<int> out;
    std::stringstream in(text);
    for (std::string word; std::getline(in, word, ',');) {
        const auto dash = word.find('-');
        if (dash != std::string::npos) {
            for (int n = std::atoi(word.c_str()); n <= std::atoi(word.c_str() + dash + 1); ++n)
                out.push_back(n);
        } else if (!word.empty()) {
            out.push_back(std::atoi(word.c_str()));
        }
    }
    return out;
}

// A designer's stage file named in a plan, checked before anything is made: it must be a stage
// the game plays, and one whose rules the balancer can set when the plan asks for it.
bool checkDesigned(const StagePlanEntry& entry, rapidjson::Document* document, std::string* fault) {
    const auto text = engine::FileUtils::shared().tryReadText(entry.file);
    if (!text) {
        *fault = "stage " + std::to_string(entry.stageNo) + ": the designer's file " + entry.file +
                 " cannot be read";
        return false;
    }
    // A StageFault that tests true is a refusal. The check needs a parsed document, so it runs
    // only when parsing found no fault. On success the caller goes on with the document filled
    // here.
    StageFault refused = StageReader::parse(*text, entry.file, *document);
    if (!refused) refused = StageReader::check(*document, entry.file);
    if (refused) {
        *fault = "stage " + std::to_string(entry.stageNo) + ": " + refused.message();
        return false;
    }
    // Balancing looks up and adds members of the properties by key, which needs an object. A file
    // that is merely kept is not changed and may hold them either way.
    if (entry.balance && !(*document)["properties"].IsObject()) {
        *fault = "stage " + std::to_string(entry.stageNo) + ": " + entry.file +
                 " holds its properties as the Tiled editor's list; run stage format on it first";
        return false;
    }
    return true;
}

// Keeps a designer's stage: copied byte for byte into the stages folder (nothing at all when it
// lies there already), or, when the plan asks, with the limit and thresholds the balancer finds
// set in the file's own properties and everything else as the designer left it.
std::string keepDesigned(const StagePlanEntry& entry, const std::string& out,
                         const StageBalancer::Settings& settings) {
    const std::string path =
        (fs::path(out) / StageDataManager::getFileName(entry.stageNo)).string();
    engine::FileUtils& files = engine::FileUtils::shared();
    rapidjson::Document document;
    std::string why;
    // A job can hand back only text, so a leading "!" marks an error message where a JSON line
    // would otherwise stand. The check is repeated here because it also fills the document this
    // function works on.
    if (!checkDesigned(entry, &document, &why)) return "!" + why;
    picojson::object line;
    line["stage"] = picojson::value(static_cast<double>(entry.stageNo));
    line["file"] = picojson::value(entry.file);
    line["target"] = picojson::value(entry.target);
    // The file's own text, not the parsed document written out again, so that a stage kept as it
    // is retains its spacing.
    std::string text = *files.tryReadText(entry.file);
    if (entry.balance) {
        GeneratedStage stage;
        stage.stageNo = entry.stageNo;
        stage.target = entry.target;
        if (!readStageLayout(document, &stage.layout, &why)) return "!" + why;
        const StageData rules = StageReader::readStageData(
            document, entry.stageNo, [&] { return StageReader::loadStageJellyCount(document); });
        // A step limit below 1 marks a stage played against time, which also decides the property
        // the balanced limit is written to.
        stage.timeStage = rules.stepLimit < 1;
        // The first condition alone decides whether this is a score stage.
        stage.scoreStage = !rules.conditions.empty() && rules.conditions[0].type == kClear::Score;
        // The file in its own form with a limit and scores: what the table will measure.
        const bool finalNewline = !text.empty() && text.back() == '\n';
        // Each call writes into the same document and overwrites the values of the call before, so
        // it can be repeated with any limit. It needs at least three scores.
        auto render = [&](int limit, const std::vector<int>& scores) {
            rapidjson::Value& properties = document["properties"];
            auto set = [&](const std::string& key, int value) {
                // An existing property is changed in place and keeps its position; a missing one
                // is appended.
                if (properties.HasMember(key.c_str())) {
                    properties[key.c_str()].SetInt(value);
                } else {
                    // The key is made with the allocator so that the document owns a copy; the
                    // string it comes from is gone after the call.
                    properties.AddMember(rapidjson::Value(key.c_str(), document.GetAllocator()),
                                         rapidjson::Value(value), document.GetAllocator());
                }
            };
            set(stage.timeStage ? "time_limit" : "step_limit", limit);
            for (int index = 0; index < 3; ++index)
                set("score_" + std::to_string(index), scores[index]);
            return serializeStageFile(document, finalNewline);
        };
        // A copy, because render refers to this function's document and stage and must not stay
        // behind in the caller's settings.
        StageBalancer::Settings own = settings;
        own.render = render;
        BalanceResult result;
        if (!StageBalancer::balance(stage, own, &result, &why)) return "!" + why;
        // Rendered once more with the chosen values, since the document holds whatever limit and
        // scores were tried last.
        text = render(result.limit, result.scores);
        line["limit"] = picojson::value(static_cast<double>(result.limit));
        line["rate"] = picojson::value(result.calibratedRate);
        line["rounds"] = picojson::value(static_cast<double>(result.rounds));
        line["confirms"] = picojson::value(static_cast<double>(result.confirms));
    }
    std::error_code error;
    // Compares the files themselves, not their names, so another spelling of the path or a link is
    // recognised. Existence is tested first because there is nothing to compare with before the
    // first copy.
    const bool inPlace = fs::exists(path, error) && fs::equivalent(entry.file, path, error);
    // Writes only when the contents would change, so a repeated run leaves an unchanged file
    // alone. A file that already lies in place and is not balanced is never written.
    const auto current = files.tryReadText(path);
    if (!(inPlace && !entry.balance) && (!current || *current != text) &&
        !files.writeText(path, text))
        return "!cannot write " + path;
    line["kept"] = picojson::value(!entry.balance);
    line["summary"] = picojson::value(std::string("designer's file"));
    return picojson::value(line).serialize();
}

int make(const std::vector<std::string>& args) {
    tool::CommandLine line("stagegen make",
                           "Makes the stage files of the plans, each balanced by simulated play.");
    std::vector<std::string> planPaths;
    std::string out, onlyText;
    int jobs = 1, plays = 0;
    TableMeasure table;
    line.app.add_option("PLAN", planPaths, "The stage plans")->required();
    line.app.add_option("--out", out, "The stages folder to write into")->required();
    line.app.add_option("--jobs", jobs, "Processes to balance in")->check(CLI::Range(1, 256));
    line.app.add_option("--only", onlyText, "Only these stages: N,M-K");
    line.app.add_option("--plays", plays, "Simulated plays per balancing step (at least 4)");
    line.app
        .add_option("--table-plays", table.plays,
                    "The table's plays per stage the limits are confirmed with (500 by default, "
                    "as stagegen table; 0: not confirmed)")
        ->check(CLI::NonNegativeNumber);
    line.app.add_option("--table-seed", table.seed,
                        "The table's seed the limits are confirmed with (7 by default, as "
                        "stagegen table)");
    if (const auto exit = line.parse(args)) return *exit;
    if (!fs::is_directory(out)) return fail(kExitBadInput, out, "not a directory");
    std::vector<StagePlan> plans;
    std::string where, fault;
    if (!readPlans(planPaths, &plans, &where, &fault)) return fail(kExitBadInput, where, fault);
    StageBalancer::Settings defaults;
    // Only a value given on the command line replaces the balancer's own default, and it is raised
    // to 4 if smaller.
    if (line.given("--plays")) defaults.plays = std::max(4, plays);
    // Points at a local of this function, which outlives the jobs run below. With 0 table plays
    // the pointer is not set and the limits go unconfirmed.
    if (table.plays > 0) defaults.table = &table;

    std::vector<std::pair<const StagePlan*, const StagePlanEntry*>> work;
    // The work list made from this holds pointers into plans, so plans must not be sorted or
    // extended from here on.
    const std::vector<int> only = parseList(onlyText);
    for (const StagePlan& plan : plans)
        for (const StagePlanEntry& entry : plan.stages)
            if (only.empty() || std::count(only.begin(), only.end(), entry.stageNo))
                work.push_back({&plan, &entry});

    // Everything is checked before anything is balanced, so a typing slip in a plan costs
    // seconds, not minutes.
    for (const auto& [plan, entry] : work) {
        // A designer's file is only parsed and checked in this pass; it is read again when its job
        // runs.
        if (!entry->file.empty()) {
            rapidjson::Document document;
            if (!checkDesigned(*entry, &document, &fault))
                return fail(kExitBadInput, plan->path, fault);
            continue;
        }
        // Generated once at the plan's own scale just to see whether it can be, then thrown away.
        GeneratedStage stage;
        if (!StageGenerator::generate(*plan, *entry, &stage, &fault))
            return fail(kExitBadInput, plan->path, fault);
    }
    const auto start = std::chrono::steady_clock::now();
    cli::Progress progress("stagegen make", static_cast<long>(work.size()));
    const std::vector<std::string> lines = runJobs(
        static_cast<int>(work.size()), jobs,
        [&](int index) -> std::string {
            const auto& [plan, entry] = work[index];
            // A copy for each stage, so one entry's number of plays does not carry over to the
            // next. A number given on the command line wins over the plan's.
            StageBalancer::Settings settings = defaults;
            // A plan may ask for more plays on a stage whose rate is steep in its limit.
            if (entry->plays > 0 && !line.given("--plays"))
                settings.plays = std::max(4, entry->plays);
            if (!entry->file.empty()) return keepDesigned(*entry, out, settings);
            GeneratedStage stage;
            std::string why;
            BalanceResult result;
            // A stage whose goal does not fit even the shortest or the longest limit gets more
            // or less to do and is balanced again; once the goal cannot be scaled further, a
            // colour more or less in play.
            double scale = 1.0;
            int colourShift = 0;
            GeneratedStage best;
            BalanceResult bestResult;
            // Two rates between 0 and 1 differ by at most 1, so the first attempt always becomes
            // the best so far.
            double bestGap = 2.0, bestScale = 1.0;
            int bestShift = 0;
            for (int attempt = 0; attempt < 8; ++attempt) {
                // Each attempt starts from the plan entry with the total scale and shift, not from
                // the stage before it, so changes do not pile up.
                if (!StageGenerator::generate(*plan, *entry, &stage, &why, scale, colourShift))
                    return "!" + why;
                // Cleared so that the flags and the note of the previous attempt cannot steer this
                // one.
                result = BalanceResult();
                if (!StageBalancer::balance(stage, settings, &result, &why)) return "!" + why;
                const double gap = std::fabs(result.calibratedRate - stage.target);
                // On a tie the earlier attempt stays, the one with fewer changes to the plan.
                if (gap < bestGap) {
                    bestGap = gap;
                    best = stage;
                    bestResult = result;
                    bestScale = scale;
                    bestShift = colourShift;
                }
                if (result.tooEasy) {
                    // The scale grows 1, 1.5, 2.25, 3.375, 5.06. The next step is one colour more,
                    // and if that is still too easy the search ends, after six attempts.
                    if (scale < 5.0) {
                        scale *= 1.5;
                    } else if (colourShift < 1) {
                        ++colourShift;
                    } else {
                        break;
                    }
                } else if (result.tooHard) {
                    // The scale shrinks 1, 0.67, 0.44, 0.30 over the first three attempts. Then up
                    // to two colours are taken away, and the sixth attempt is the last.
                    if (scale > 0.3 && attempt < 3) {
                        scale /= 1.5;
                    } else if (colourShift > -2) {
                        --colourShift;
                    } else {
                        break;
                    }
                } else {
                    break;
                }
            }
            // The last attempt need not be the closest, so the best one is restored and only that
            // one is written to disk.
            stage = best;
            result = bestResult;
            const std::string path =
                (fs::path(out) / StageDataManager::getFileName(stage.stageNo)).string();
            if (!StageFileWriter::writeFile(stage.layout, path)) return "!cannot write " + path;
            // From here on this name hides the command line object, so options have to be asked
            // for above.
            picojson::object line;
            line["stage"] = picojson::value(static_cast<double>(stage.stageNo));
            line["limit"] = picojson::value(static_cast<double>(result.limit));
            line["time"] = picojson::value(stage.timeStage);
            picojson::array scores;
            for (int score : result.scores) scores.emplace_back(static_cast<double>(score));
            line["scores"] = picojson::value(scores);
            line["target"] = picojson::value(stage.target);
            line["rate"] = picojson::value(result.calibratedRate);
            line["rounds"] = picojson::value(static_cast<double>(result.rounds));
            line["confirms"] = picojson::value(static_cast<double>(result.confirms));
            line["summary"] = picojson::value(stage.summary);
            // A scale of 1 and a shift of 0 mean that the stage was made as planned.
            line["goalScale"] = picojson::value(bestScale);
            line["colourShift"] = picojson::value(static_cast<double>(bestShift));
            if (!result.note.empty()) line["note"] = picojson::value(result.note);
            return cli::jsonText(picojson::value(line));
        },
        &progress);
    // Takes the progress line away before results and errors are printed.
    progress.clear();
    int failed = 0;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        // An error message starts with "!" and a job that sent nothing leaves its line empty.
        // Either is counted and reported, and the other stages are still printed.
        if (lines[index].empty() || lines[index][0] == '!') {
            ++failed;
            fail(kExitFailure, "stage " + std::to_string(work[index].second->stageNo),
                 lines[index].empty() ? "its job failed" : lines[index].substr(1));
            continue;
        }
        std::cout << lines[index] << "\n";
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The closing line counts all chosen stages, failed ones included.
    std::cout << "{\"stages\":" << work.size() << ",\"failed\":" << failed
              << ",\"wallSeconds\":" << std::lround(seconds) << "}" << std::endl;
    return failed ? kExitFailure : kExitOk;
}

int table(const std::vector<std::string>& args) {
    tool::CommandLine line("stagegen table",
                           "Plays every stage of a folder and writes the balancing table.");
    std::vector<std::string> words;
    std::string out, plansText;
    int plays = TableMeasure::kPlays, jobs = 1, seed = TableMeasure::kSeed;
    line.app.add_option("DIR", words, "The stages folder, then any further plans")->required();
    line.app.add_option("--plans", plansText, "The stage plans, comma-separated")->required();
    line.app.add_option("--out", out, "The folder for the table")->required();
    line.app
        .add_option("--plays", plays,
                    "Simulated plays per stage and player (500 by default, as stagegen make "
                    "confirms its limits with)")
        ->check(CLI::PositiveNumber);
    line.app.add_option("--jobs", jobs, "Processes to play in")->check(CLI::Range(1, 256));
    line.app.add_option("--seed", seed,
                        "The seed of the first play (7 by default, as stagegen make)");
    int itemCoins = 300;
    line.app
        .add_option("--item-coins", itemCoins,
                    "Coins the player with items may spend per play (300 by default)")
        ->check(CLI::NonNegativeNumber);
    if (const auto exit = line.parse(args)) return *exit;
    const std::string dir = words.front();
    std::vector<std::string> planPaths;
    std::stringstream in(plansText);
    for (std::string path; std::getline(in, path, ',');)
        if (!path.empty()) planPaths.push_back(path);
    // The --plans option takes one word, so when a shell expands a pattern into several paths, the
    // rest arrive as positional words behind the folder. They are plans as well, which is why the
    // folder has to be the first positional word.
    planPaths.insert(planPaths.end(), words.begin() + 1, words.end());
    std::vector<StagePlan> plans;
    std::string where, fault;
    if (!readPlans(planPaths, &plans, &where, &fault)) return fail(kExitBadInput, where, fault);
    if (!fs::is_directory(dir)) return fail(kExitBadInput, dir, "not a directory");
    fs::create_directories(out);

    // Every stage file of the folder gets its row, described from the file; the plans give the
    // targets, and a stage in none (or a planned stage with no file) is named on stderr.
    std::vector<int> stageNos;
    for (const auto& file : fs::directory_iterator(dir)) {
        // Files whose names give no positive stage number are passed over, so the folder may hold
        // other files.
        const int stageNo = StageLint::stageNoFromFileName(file.path().filename().string());
        if (stageNo > 0) stageNos.push_back(stageNo);
    }
    // A directory is listed in no particular order. Sorting fixes the order of the rows, and the
    // binary search for planned stages below depends on it.
    std::sort(stageNos.begin(), stageNos.end());
    std::vector<const StagePlanEntry*> entries;
    picojson::array unplanned, missing;
    for (int stageNo : stageNos) {
        const StagePlanEntry* found = nullptr;
        // The search does not stop at the first hit: if two plans name the stage, the later one in
        // area order gives the target.
        for (const StagePlan& plan : plans)
            if (const StagePlanEntry* entry = plan.entry(stageNo)) found = entry;
        // Kept parallel to stageNos, with null for a stage in no plan; the jobs look both up by
        // one index.
        entries.push_back(found);
        if (!found) {
            unplanned.emplace_back(static_cast<double>(stageNo));
            // Used only to print a notice; the returned code is dropped and the run goes on.
            fail(kExitOk, (fs::path(dir) / StageDataManager::getFileName(stageNo)).string(),
                 "in no plan: its row has no target");
        }
    }
    for (const StagePlan& plan : plans)
        for (const StagePlanEntry& entry : plan.stages)
            if (!std::binary_search(stageNos.begin(), stageNos.end(), entry.stageNo)) {
                missing.emplace_back(static_cast<double>(entry.stageNo));
                fail(kExitOk, plan.path,
                     "stage " + std::to_string(entry.stageNo) + " has no file in " + dir +
                         ": it has no row");
            }
    // One number of plays and one seed serve all three measurements of each stage.
    TableMeasure measure;
    measure.plays = plays;
    measure.seed = seed;
    const auto start = std::chrono::steady_clock::now();
    cli::Progress progress("stagegen table", static_cast<long>(stageNos.size()));
    const std::vector<std::string> lines = runJobs(
        static_cast<int>(stageNos.size()), jobs,
        [&](int index) -> std::string {
            const int stageNo = stageNos[index];
            const StagePlanEntry* entry = entries[index];
            const std::string path =
                (fs::path(dir) / StageDataManager::getFileName(stageNo)).string();
            rapidjson::Document document;
            StageFault refused;
            // The check needs a loaded document, so it runs only after a successful load; a failed
            // load leaves its own reason in refused.
            if (StageReader::load(path, document, &refused))
                refused = StageReader::check(document, path);
            if (refused) return "!" + refused.message();
            const StageData rules = StageReader::readStageData(
                document, stageNo, [&] { return StageReader::loadStageJellyCount(document); });
            picojson::object line;
            line["stage"] = picojson::value(static_cast<double>(stageNo));
            line["time"] = picojson::value(rules.stepLimit < 1);
            // The limit is in steps or in seconds, and the "time" field set above says which.
            line["limit"] = picojson::value(
                static_cast<double>(rules.stepLimit >= 1 ? rules.stepLimit : rules.timeLimit));
            picojson::array scores;
            for (int score : rules.scores) scores.emplace_back(static_cast<double>(score));
            line["scores"] = picojson::value(scores);
            // Null rather than 0 for an unplanned stage, since 0 would be read as a target that
            // nobody clears.
            line["target"] = entry ? picojson::value(entry->target) : picojson::value();
            // The missing entry is tested first because the other tests look into it. A designer's
            // file takes precedence over a layout in the plan.
            const char* origin = !entry                   ? " | in no plan"
                                 : !entry->file.empty()   ? " | designer's file"
                                 : !entry->layout.empty() ? " | by hand"
                                                          : "";
            line["summary"] = picojson::value(describeStage(document, stageNo) + origin);
            // Each measurement plays the stage file from the folder, so one stage costs three
            // times the number of plays.
            line["lookahead"] = measuredJson(measure.play(path, stageNo, "lookahead"));
            // The same player with items, and the boosters the curve assumes for the stage.
            std::string withItems = "--use-items --item-coins " + std::to_string(itemCoins);
            picojson::array boosters;
            std::string boosterText;
            if (entry)
                for (int item : entry->boosters) {
                    boosters.emplace_back(static_cast<double>(item));
                    boosterText += (boosterText.empty() ? "" : ",") + std::to_string(item);
                }
            // The option is left off when there are no boosters, while the row still records an
            // empty list.
            if (!boosterText.empty()) withItems += " --boosters " + boosterText;
            line["boosters"] = picojson::value(boosters);
            line["items"] = measuredJson(measure.play(path, stageNo, "lookahead", withItems));
            line["auto"] = measuredJson(measure.play(path, stageNo, "auto"));
            return cli::jsonText(picojson::value(line));
        },
        &progress);
    progress.clear();
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<picojson::value> rows;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        picojson::value row;
        // The parser returns an error text that is empty on success. One bad row ends the command
        // before any output file is written, so a table with gaps is never produced.
        if (lines[index].empty() || lines[index][0] == '!' ||
            !engine::json::parse(row, lines[index]).empty()) {
            return fail(kExitFailure, "stage " + std::to_string(stageNos[index]),
                        lines[index].empty() ? "its job failed" : lines[index].substr(1));
        }
        rows.push_back(row);
    }

    // The page, the curve and the totals.
    std::vector<StageCurveRow> curve;
    for (const picojson::value& row : rows) {
        const picojson::object& object = row.get<picojson::object>();
        // A target of -1 stands for none; a real rate cannot be negative.
        curve.push_back(
            {static_cast<int>(object.at("stage").get<double>()),
             object.at("target").is<double>() ? object.at("target").get<double>() : -1.0,
             object.at("lookahead").get<picojson::object>().at("clearRate").get<double>(),
             object.at("auto").get<picojson::object>().at("clearRate").get<double>(),
             object.at("items").get<picojson::object>().at("clearRate").get<double>()});
    }
    std::vector<std::string> areaNames;
    // The names are stored from index 0, so area 1 is the first element.
    for (int area = 1; area <= 8; ++area) areaNames.push_back(StageDataManager::getMapName(area));
    picojson::object totals;
    // This call also fills totals, so it has to come before the two lookups that follow.
    const std::string page = stageTablePage(rows, {plays, itemCoins, jobs, wallSeconds}, &totals);
    const bool faults = totals["faults"].get<double>() > 0;
    const bool unfinished = totals["unfinished"].get<double>() > 0;
    std::ostringstream markdown;
    markdown << page;

    picojson::array rowList(rows.begin(), rows.end());
    picojson::object document;
    document["totals"] = picojson::value(totals);
    document["stages"] = picojson::value(rowList);
    engine::FileUtils& files = engine::FileUtils::shared();
    const std::string markdownPath = (fs::path(out) / "stage_table.md").string();
    const std::string jsonPath = (fs::path(out) / "stage_table.json").string();
    const std::string curvePath = (fs::path(out) / "stage_curve.png").string();
    // The files are written in this order and the first failure stops the rest, so an earlier file
    // may already be new when the command fails.
    if (!files.writeText(markdownPath, markdown.str()) ||
        !files.writeText(jsonPath, cli::jsonText(picojson::value(document), true)) ||
        !StageCurve::write(curve, areaNames, curvePath))
        return fail(kExitFailure, out, "cannot write the table");
    std::cout << cli::jsonText(picojson::value(totals)) << std::endl;
    // Faulty or unfinished plays do not hold back the page; it is written in full, and only the
    // exit code tells a calling script.
    return (faults || unfinished) ? kExitFailure : kExitOk;
}

int run(const std::vector<std::string>& args) {
    return tool::dispatch("stagegen", "Makes stages from plans and balances them.", args,
                          {
                              {"make", "Make and balance the stage files of plans", make},
                              {"table", "Write the balancing table of a stages folder", table},
                          });
}

// Constructing this object at program start registers the command, so nothing has to call run by
// name.
const tool::ToolRegistration registration({"stagegen",
                                           "Make stages from plans and write their balancing table",
                                           run});

}  // namespace

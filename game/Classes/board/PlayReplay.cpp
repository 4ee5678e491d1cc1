/*
 * Plays a recorded game again on a board without a window and reports whether it comes to the same
 * end. The run checks the record, sets the program-wide random state and clock, opens the stage,
 * feeds in the inputs frame by frame and then waits for the play to settle. Each failure leaves
 * through one helper that gives the reason as text. The end it produces is meant for the
 * comparison, which names the first difference it meets.
 */
#include "board/PlayReplay.h"

#include <tuple>
#include <vector>

#include "board/HeadlessPlay.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "stage/PlayingDataManager.h"

namespace {

// However long the board works on one input, or a play after its last one.
constexpr double kInputSeconds = 600.0;
constexpr double kEndSeconds = 3600.0;
// The clock stands at this one value in each replay, so nothing read from it can differ between
// two runs.
constexpr double kFixedClock = 1'700'000'000.0;

// Builds the text for refusals, with the index counted from one: index 0, a swap at row 3, column
// 4 in frame 120 gives "input 1 (swap at 3,4, frame 120)".
std::string describe(const PlayRecord::Input& input, std::size_t index) {
    // Indexed by the kind's number, so the names must keep the order of the kinds and grow with
    // them.
    static const char* const names[] = {"swap", "item", "tap", "cancel", "continue"};
    std::string text = "input " + std::to_string(index + 1) + " (" + names[input.kind];
    if (input.kind == PlayRecord::Input::Swap || input.kind == PlayRecord::Input::Tap)
        text += " at " + std::to_string(input.row) + "," + std::to_string(input.column);
    if (input.kind == PlayRecord::Input::Item) text += " " + std::to_string(input.item);
    return text + ", frame " + std::to_string(input.frame) + ")";
}

bool apply(HeadlessPlay& play, const PlayRecord::Input& input) {
    switch (input.kind) {
        case PlayRecord::Input::Swap:
            // A record holds the direction as a plain number, so it is checked before the cast
            // makes a direction of it.
            if (input.direction != kDirection::Up && input.direction != kDirection::Right &&
                input.direction != kDirection::Down && input.direction != kDirection::Left)
                return false;
            return play.swap(input.row, input.column,
                             static_cast<kDirection::Type>(input.direction));
        case PlayRecord::Input::Item:
            if (input.item < kItem::Fork || input.item > kItem::Extend) return false;
            return play.useItem(static_cast<kItem::Type>(input.item));
        case PlayRecord::Input::Tap:
            return play.tapAt(input.row, input.column);
        case PlayRecord::Input::Cancel:
            return play.cancelItem();
        case PlayRecord::Input::Continue:
            return play.continuePlay();
    }
    return false;
}

// Results after which a play is over; with another result the recorded play stopped while the
// board could still go on.
bool ended(const std::string& result) {
    return result == "cleared" || result == "gameOver";
}

}  // namespace

bool PlayReplay::run(const PlayRecord& record, const std::string& stagePath, PlayRecord::End* end,
                     std::string* error) {
    // Returns false so that a caller can refuse in one statement; the error pointer may be null.
    auto refuse = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::vector<kItem::Type> items;
    for (int item : record.items) {
        // The range test relies on the pre-play items being numbered without a gap from StartBomb
        // to StartWheel.
        if (item < kItem::StartBomb || item > kItem::StartWheel)
            return refuse("pre-play item " + std::to_string(item) + " is no pre-play item");
        items.push_back(static_cast<kItem::Type>(item));
    }
    // A board copies the shared random state while it is built, so the state has to be set before
    // the stage is opened.
    engine::Random::setState({record.randomDraws, record.randomSeeds});
    engine::Clock::fix(kFixedClock);
    HeadlessPlay play;
    std::string fault;
    const bool opened = play.open(stagePath, items, record.autoPlay, &fault);
    // Comes before the check of opened, so a refused stage does not leave the shared source seeded
    // either.
    engine::Random::unseed();
    if (!opened) return refuse(fault);
    if (play.stage().stageNo != record.stage)
        return refuse("the record is of stage " + std::to_string(record.stage) + ", the file of " +
                      std::to_string(play.stage().stageNo));
    play.startPlay();
    for (std::size_t index = 0; index < record.inputs.size(); ++index) {
        const PlayRecord::Input& input = record.inputs[index];
        // The board's auto play makes its swaps itself; they are held to the record's below.
        if (record.autoPlay && input.kind == PlayRecord::Input::Swap) continue;
        if (!play.runUntilFrame(input.frame))
            return refuse("the play ended before " + describe(input, index));
        // A banner or dialog of the window may have held the board a little longer than here:
        // an input the board is still too busy for waits until it is ready.
        if (apply(play, input)) continue;
        // One second try only: if the board waits for input and still refuses, the record does not
        // fit this play.
        if (play.runUntilWaiting(kInputSeconds) && apply(play, input)) continue;
        return refuse("the board does not take " + describe(input, index));
    }
    const bool settled = record.end.known && ended(record.end.result)
                             ? play.runUntilEnded(kEndSeconds)
                             : play.runUntilWaiting(kEndSeconds);
    if (!settled) return refuse("the play does not come to an end after its last input");
    if (record.autoPlay) {
        // Compares the swaps in order by row, column and direction; frames are left out, so a swap
        // made a few frames later still matches.
        auto swaps = [](const PlayRecord& of) {
            std::vector<std::tuple<int, int, int>> list;
            for (const PlayRecord::Input& input : of.inputs) {
                if (input.kind == PlayRecord::Input::Swap)
                    list.emplace_back(input.row, input.column, input.direction);
            }
            return list;
        };
        if (swaps(record) != swaps(play.board()->playRecord()))
            return refuse("the auto play's swaps are not the record's");
    }
    *end = play.board()->playEnd(HeadlessPlay::statusName(play.sceneStatus()), play.stars());
    return true;
}

// Stops at the first difference: a recorded score of 5000 against 4800 is reported as such, and
// the stars, steps and board are not looked at.
std::string PlayReplay::compare(const PlayRecord::End& recorded, const PlayRecord::End& replayed) {
    if (!recorded.known) return "the record has no end";
    if (recorded.result != replayed.result)
        return "the play ended " + recorded.result + ", the replay " + replayed.result;
    if (recorded.score != replayed.score)
        return "the score is " + std::to_string(recorded.score) + ", the replay's " +
               std::to_string(replayed.score);
    if (recorded.stars != replayed.stars)
        return "the stars are " + std::to_string(recorded.stars) + ", the replay's " +
               std::to_string(replayed.stars);
    if (recorded.steps != replayed.steps)
        return "the steps are " + std::to_string(recorded.steps) + ", the replay's " +
               std::to_string(replayed.steps);
    if (recorded.board != replayed.board) return "the board is not the one the replay leaves";
    return "";
}

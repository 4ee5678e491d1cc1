/*
 * Turns the measured rows into a Markdown page in two passes. The first visits each row once, adds
 * to the totals and writes the row's table line into a stream held by its area. The second visits
 * the areas in number order and prints a heading, the spread of the rates and the gathered lines.
 * Within an area the rows keep the caller's order. Measured figures that are absent count as zero,
 * while fields read with at() have to be present.
 */
#include "commands/stagegen/StageTablePage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "stage/StageDataManager.h"

namespace {

std::string percent(double rate) {
    // Rounds to whole percent: 0.678 becomes "68%".
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", rate * 100.0);
    return text;
}

std::string signedRate(double value) {
    char text[16];
    // The plus flag keeps the sign on positive values too: +0.12 is a stage cleared more often
    // than planned, -0.12 one cleared less often.
    std::snprintf(text, sizeof text, "%+.2f", value);
    return text;
}

double number(const picojson::object& object, const char* key) {
    const auto found = object.find(key);
    // A missing key and a value of another type both give 0.0, so the caller cannot tell them from
    // a measured zero.
    return found != object.end() && found->second.is<double>() ? found->second.get<double>() : 0.0;
}

const picojson::object& player(const picojson::object& row, const char* name) {
    // Static, because a reference to it is returned. Otherwise the reference points into row,
    // which must outlive its use.
    static const picojson::object none;
    const auto found = row.find(name);
    return found != row.end() && found->second.is<picojson::object>()
               ? found->second.get<picojson::object>()
               : none;
}

// A table cell cannot hold the bars that part the summary's fields.
std::string cellText(std::string text) {
    // The search resumes at the place just replaced, since the new trailing space may open the
    // next match: in " | | " both bars are found this way. The replacement holds no bar, so the
    // loop ends.
    for (std::size_t at = text.find(" | "); at != std::string::npos; at = text.find(" | ", at))
        text.replace(at, 3, " · ");
    return text;
}

double mean(const std::vector<double>& values) {
    double sum = 0.0;
    for (double value : values) sum += value;
    // An empty list gives 0 instead of a division by zero.
    return values.empty() ? 0.0 : sum / values.size();
}

}  // namespace

std::string stageTablePage(const std::vector<picojson::value>& rows, const StageTableRun& run,
                           picojson::object* totals) {
    struct Area {
        std::vector<double> targets, look, items, autoRates;
        std::ostringstream table;
    };
    // An ordered map, so the sections come out by rising area number whatever the order of the
    // rows.
    std::map<int, Area> areas;
    long long plays = 0, faults = 0, unfinished = 0;
    int targeted = 0, onCurve = 0;
    std::vector<std::string> offCurve;
    for (const picojson::value& value : rows) {
        const picojson::object& row = value.get<picojson::object>();
        const int stageNo = static_cast<int>(number(row, "stage"));
        const picojson::object& look = player(row, "lookahead");
        const picojson::object& items = player(row, "items");
        const picojson::object& autoPlay = player(row, "auto");
        // Fifty stages to an area: stage 50 gives 99 / 50 = 1 and stage 51 gives 100 / 50 = 2. The
        // area comes into being with its first stage, so each one in the map has at least one row.
        Area& area = areas[(stageNo + 49) / 50];
        // The target key must be there, but may be null for a stage without a plan; such a stage
        // is left out of the curve's count.
        const bool hasTarget = row.at("target").is<double>();
        const double target = hasTarget ? row.at("target").get<double>() : 0.0;
        const double rate = number(look, "clearRate");
        std::string mark;
        if (hasTarget) {
            ++targeted;
            area.targets.push_back(target);
            // The small allowance keeps a stage that is exactly at the limit on the curve: 0.4 -
            // 0.3 comes out slightly above 0.10 in floating point.
            if (std::fabs(rate - target) <= kOnCurve + 1e-9) {
                ++onCurve;
            } else {
                mark = "**" + signedRate(rate - target) + "**";
                offCurve.push_back(std::to_string(stageNo) + " (" + signedRate(rate - target) +
                                   ")");
            }
        }
        // Added with or without a target, so the area's means and spread cover unplanned stages
        // too.
        area.look.push_back(rate);
        area.items.push_back(number(items, "clearRate"));
        area.autoRates.push_back(number(autoPlay, "clearRate"));
        for (const picojson::object* measured : {&look, &items, &autoPlay}) {
            // Counts the plays asked for, once per player: two stages at 500 plays make 3000.
            plays += run.plays;
            faults += static_cast<long long>(number(*measured, "faults"));
            unfinished += static_cast<long long>(number(*measured, "unfinished"));
        }
        std::string thresholds;
        for (const picojson::value& score : row.at("scores").get<picojson::array>())
            thresholds += (thresholds.empty() ? "" : " / ") +
                          std::to_string(static_cast<int>(score.get<double>()));
        std::string boosters;
        // Boosters may be missing from a row; the scores above may not.
        if (row.count("boosters"))
            for (const picojson::value& item : row.at("boosters").get<picojson::array>())
                boosters += (boosters.empty() ? "" : ",") +
                            std::to_string(static_cast<int>(item.get<double>()));
        const bool time = row.at("time").get<bool>();
        char coins[32];
        std::snprintf(coins, sizeof coins, "%.0f", number(items, "meanCoins"));
        // Ten cells, in the order of the header row that is printed with the area below.
        area.table << "| " << stageNo << " | " << (time ? "time" : "steps") << " "
                   << static_cast<int>(number(row, "limit")) << (time ? " s" : "") << " | "
                   << thresholds << " | " << (hasTarget ? percent(target) : "none") << " | "
                   << percent(rate) << " | " << mark << " | " << percent(number(items, "clearRate"))
                   << " | " << coins << (boosters.empty() ? "" : " (boosters " + boosters + ")")
                   << " | " << percent(number(autoPlay, "clearRate")) << " | "
                   << cellText(row.at("summary").get<std::string>()) << " |\n";
    }

    std::ostringstream page;
    // Half the width of a 95% interval for a measured share, at its widest, where the true rate is
    // one half: 500 plays give 1.96 * sqrt(0.0005), about 0.044, printed as 4 points. The max
    // keeps zero plays from dividing by zero.
    const double margin = 1.96 * std::sqrt(0.25 / std::max(1, run.plays));
    page << "# Stage balancing: the designed curve and what the players reach\n\n"
         << "Made by `scripts/stages table` (`bonbon-tool stagegen table`; `scripts/stages` makes "
            "and balances the stages first). Each stage is played "
         << run.plays << " times by each of three simulated players, the board's invariants "
         << "checked every frame:\n\n"
         << "- **look-ahead**: the look-ahead player without items. The curve is drawn for it: "
            "*target* is the clear rate the area plan asks of it; `stagegen make` searched the "
            "limit (or a score stage's first star score) on plays of its own and confirmed it "
            "with these very plays, so the rate here is the rate it chose the limit by;\n"
         << "- **with items**: the same player with a player's items: the boosters the plan "
            "assumes (boss stages, and stages that name them), and in play, when the play is "
            "about to fail, Extend, Fairy and Fork from a stock of one each, then bought with up "
            "to "
         << run.itemCoins << " coins; *coins* is what a play spent on average;\n"
         << "- **auto**: the board's own hint-following auto play, a careless player.\n\n"
         << "**" << onCurve << " of " << targeted << " stages are within " << kOnCurve
         << " of their target** without items. With " << run.plays
         << " plays a measured rate lies within about ±" << std::lround(margin * 100)
         << " points of the stage's true rate (95%). Stages off the curve are marked by how far "
            "they are off"
         << (offCurve.empty() ? "; there are none" : ": ");
    // With an empty list nothing is printed here, and the full stop below closes "there are none".
    for (std::size_t index = 0; index < offCurve.size(); ++index)
        page << (index ? ", " : "") << offCurve[index];
    page << ".\n\n![curve](stage_curve.png)\n\n";

    picojson::array spread;
    // The loop's number hides the helper function of that name, so the helper cannot be called
    // inside this loop.
    for (auto& [number, area] : areas) {
        // Areas past the ninth are shown under the ninth's name, though the heading keeps their
        // own number.
        const std::string name = StageDataManager::getMapName(std::min(number, 9));
        std::vector<double> sorted = area.look;
        std::sort(sorted.begin(), sorted.end());
        page << "## Area " << number << ": " << name << "\n\n";
        // Without targets there is no lowest or highest to dereference, so the sentence starts
        // with the look-ahead rates.
        if (!area.targets.empty()) {
            const auto [low, high] = std::minmax_element(area.targets.begin(), area.targets.end());
            page << "Targets " << percent(*low) << " to " << percent(*high) << " (mean "
                 << percent(mean(area.targets)) << "); ";
        }
        page << "look-ahead " << percent(sorted.front()) << " to " << percent(sorted.back())
             << " (mean " << percent(mean(area.look)) << "), with items mean "
             << percent(mean(area.items)) << ", auto mean " << percent(mean(area.autoRates))
             << ".\n\n"
             << "| stage | limit | stars at | target | look-ahead | off | with items | coins | "
                "auto | stage |\n|---|---|---|---|---|---|---|---|---|---|\n"
             << area.table.str() << "\n";
        picojson::object entry;
        entry["area"] = picojson::value(static_cast<double>(number));
        entry["lowest"] = picojson::value(sorted.front());
        // With an even number of stages this is the upper of the two middle rates: of four values,
        // the third.
        entry["median"] = picojson::value(sorted[sorted.size() / 2]);
        entry["highest"] = picojson::value(sorted.back());
        entry["mean"] = picojson::value(mean(area.look));
        entry["itemsMean"] = picojson::value(mean(area.items));
        entry["autoMean"] = picojson::value(mean(area.autoRates));
        spread.emplace_back(entry);
    }
    page << "## Soak\n\n"
         << plays << " plays, " << faults << " faults, " << unfinished
         << " unfinished plays; the table took " << std::lround(run.wallSeconds) << " s with "
         << run.jobs << " jobs.\n";

    (*totals)["stages"] = picojson::value(static_cast<double>(rows.size()));
    (*totals)["targeted"] = picojson::value(static_cast<double>(targeted));
    (*totals)["onCurve"] = picojson::value(static_cast<double>(onCurve));
    (*totals)["plays"] = picojson::value(static_cast<double>(plays));
    (*totals)["faults"] = picojson::value(static_cast<double>(faults));
    (*totals)["unfinished"] = picojson::value(static_cast<double>(unfinished));
    (*totals)["wallSeconds"] = picojson::value(std::round(run.wallSeconds));
    (*totals)["jobs"] = picojson::value(static_cast<double>(run.jobs));
    (*totals)["areas"] = picojson::value(spread);
    // The totals were filled in just above, so the pointer must not be null.
    return page.str();
}

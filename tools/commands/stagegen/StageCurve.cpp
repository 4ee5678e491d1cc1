/*
 * Draws the balancing table as one PNG chart with cairo, stages along the x axis and clear rates
 * up the y axis. Everything is painted back to front on an in-memory surface: white ground, grid,
 * area borders, boss bands, then the curves with their legend, so a later step covers an earlier
 * one. Two small lambdas turn a stage number and a rate into pixels, and all the drawing in the
 * plot goes through them. The finished picture reaches its path by a rename at the very end.
 */
#include "commands/stagegen/StageCurve.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

constexpr int kWidth = 1800;
constexpr int kHeight = 640;
constexpr double kLeft = 60;
constexpr double kRight = 20;
constexpr double kTop = 40;
constexpr double kBottom = 60;

// The member pointer picks which column of the row a curve shows, so one loop can draw every
// curve.
struct Series {
    double StageCurveRow::*rate;
    double red, green, blue;
    double width;
    const char* label;
};

}  // namespace

bool StageCurve::write(const std::vector<StageCurveRow>& rows,
                       const std::vector<std::string>& areaNames, const std::string& path) {
    // Without rows the search for the highest stage below would dereference the end iterator.
    if (rows.empty()) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);

    const int last = std::max_element(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
                         return a.stageNo < b.stageNo;
                     })->stageNo;
    const double plotWidth = kWidth - kLeft - kRight;
    const double plotHeight = kHeight - kTop - kBottom;
    // Each stage owns a slot of equal width and its number maps to the slot's middle. With 100
    // stages a slot is 17.2 pixels wide, so stage 1 lies at 68.6 and its slot starts at x(0.5) =
    // 60.
    auto x = [&](double stage) { return kLeft + (stage - 0.5) / last * plotWidth; };
    // Cairo's y grows downwards, so the rate is flipped: 1.0 lands at 40 and 0.0 at 580.
    auto y = [&](double rate) { return kTop + (1.0 - rate) * plotHeight; };

    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    // Grid lines every 10 % and the areas.
    cairo_set_line_width(cr, 1);
    for (int tenth = 0; tenth <= 10; ++tenth) {
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, kLeft, y(tenth / 10.0));
        cairo_line_to(cr, kWidth - kRight, y(tenth / 10.0));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        char label[8];
        std::snprintf(label, sizeof label, "%d%%", tenth * 10);
        cairo_move_to(cr, 12, y(tenth / 10.0) + 4);
        cairo_show_text(cr, label);
    }
    // An area is 50 stages. With 100 stages, areas 0 and 1 are drawn, the second border at
    // x(50.5), between stages 50 and 51.
    for (int area = 0; area * 50 < last; ++area) {
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        cairo_move_to(cr, x(area * 50 + 0.5), kTop);
        cairo_line_to(cr, x(area * 50 + 0.5), kHeight - kBottom);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        const std::string name = std::to_string(area + 1) + " " +
                                 (area < static_cast<int>(areaNames.size()) ? areaNames[area] : "");
        cairo_move_to(cr, x(area * 50 + 3), kHeight - kBottom + 18);
        cairo_show_text(cr, name.c_str());
    }
    // Boss stages.
    for (int stage = 25; stage <= last; stage += 25) {
        cairo_set_source_rgba(cr, 0.8, 0.2, 0.2, 0.35);
        cairo_rectangle(cr, x(stage - 0.5), kTop, x(stage + 0.5) - x(stage - 0.5), plotHeight);
        cairo_fill(cr);
    }

    const Series series[] = {
        {&StageCurveRow::target, 0.45, 0.45, 0.45, 2.5, "wanted (look-ahead player)"},
        {&StageCurveRow::autoRate, 0.95, 0.55, 0.1, 1.2, "board's auto play"},
        {&StageCurveRow::itemRate, 0.2, 0.65, 0.3, 1.2, "look-ahead with items"},
        {&StageCurveRow::lookAheadRate, 0.1, 0.35, 0.85, 1.6, "look-ahead player"},
    };
    std::vector<StageCurveRow> sorted = rows;
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.stageNo < b.stageNo; });
    double legendX = kLeft + 10;
    for (const Series& line : series) {
        cairo_set_source_rgb(cr, line.red, line.green, line.blue);
        cairo_set_line_width(cr, line.width);
        int previous = -1;  // the stage drawn last, to join only neighbours
        for (const StageCurveRow& row : sorted) {
            // A stage in no plan has no target: the line breaks there.
            if (row.*line.rate < 0.0) continue;
            const double px = x(row.stageNo);
            const double py = y(row.*line.rate);
            // For stages 4, 5 and 7 the line joins 4 to 5 and starts afresh at 7, so a gap is not
            // drawn as a measured slope.
            if (row.stageNo != previous + 1) {
                cairo_move_to(cr, px, py);
            } else {
                cairo_line_to(cr, px, py);
            }
            previous = row.stageNo;
        }
        cairo_stroke(cr);
        cairo_rectangle(cr, legendX, 14, 24, 4);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_move_to(cr, legendX + 30, 20);
        cairo_show_text(cr, line.label);
        legendX += 230;
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_move_to(cr, legendX, 20);
    cairo_show_text(cr, "clear rate by stage; red bands: boss stages");

    cairo_destroy(cr);
    // The picture is written beside its destination and renamed only when complete, so a failed
    // write leaves an earlier picture at that path as it was.
    const std::string temporary = path + ".part";
    const bool written =
        cairo_surface_write_to_png(surface, temporary.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!written) return false;
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

#pragma once

#include <picojson.h>

#include <string>

namespace cli {

// The JSON text of a value as the programs print it: as picojson writes it, but with numbers in
// their shortest form that reads back the same (0.975, not 0.97499999999999998). `pretty` puts
// each member and element on a line of its own, indented by two spaces a level.
std::string jsonText(const picojson::value& value, bool pretty = false);

}  // namespace cli

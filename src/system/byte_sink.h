// Where bytes go piece by piece: a file being replaced, an export's output. A sink takes each
// piece and gives false to stop the writer at once.
#pragma once

#include <functional>
#include <string_view>

using ByteSink = std::function<bool(std::string_view)>;

// What the environment asks of the drawing: the width to draw for where the window's own
// cannot be read, and whether colours are wanted at all.
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "console/console.h"

int columnsForUnknownWidth(const char* columnsSetting) {
    if (columnsSetting == nullptr) {
        return ASSUMED_COLUMNS;
    }
    const char* end = columnsSetting + std::strlen(columnsSetting);
    int columns = 0;
    const auto [stop, error] = std::from_chars(columnsSetting, end, columns);
    if (error != std::errc() || stop != end || columns < LEAST_ASSUMED_COLUMNS ||
        columns > MOST_ASSUMED_COLUMNS) {
        return ASSUMED_COLUMNS;
    }
    return columns;
}

bool colorsRefused(const char* noColorSetting) {
    return noColorSetting != nullptr && noColorSetting[0] != '\0';
}

int assumedColumns() {
    static const int columns = columnsForUnknownWidth(std::getenv("COLUMNS"));
    return columns;
}

bool drawWithoutColors() {
    static const bool refused = colorsRefused(std::getenv("NO_COLOR"));
    return refused;
}

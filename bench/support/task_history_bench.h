// What the benchmarks over a task history share: their command line, the
// history they fill, and how they report a figure.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

using BenchClock = std::chrono::steady_clock;

inline double Milliseconds(BenchClock::time_point a, BenchClock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// "<name> <folder> [rows] [repeats]": the folder becomes the database folder.
struct BenchArguments {
    std::string folder;  // ends in a backslash
    uint32_t rows;
    int repeats;
};
// False (after printing the usage) when the folder is missing.
bool ReadBenchArguments(int argc, char** argv, const char* name, uint32_t defaultRows, int defaultRepeats,
                        BenchArguments& out);

// Adds task rows until the open task history holds `rows`, and says how long
// that took; a history filled by an earlier run is reused.
void FillTaskHistory(uint32_t rows);

// "median ms (fastest ms)": on a busy machine the fastest run shows the cost itself.
std::string MedianFigure(std::vector<double> milliseconds, int decimals);

// Shared helpers for the benchmarks: a scratch folder, and ratios between two
// benchmarks of the same run printed after the table.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace veldo::bench {

// A folder for the files the benchmarks make, removed at exit.
const std::filesystem::path& ScratchDir();

// Asks for "name / baseline" to be printed once all benchmarks have run.
void AddRatio(const std::string& label, const std::string& name, const std::string& baseline, double limit);

} // namespace veldo::bench

#pragma once
// What both document files end with: the summary-metric list (int32 n,
// then n int32 metric numbers), and the archive's bytes as the text the
// atomic save takes.
#include <cstdint>
#include <string>
#include <vector>

namespace keq {
class Archive;
}

namespace keq::app {

// Reads int32 n and n numbers. n <= 0 keeps `metrics`; numbers outside the
// catalogue are dropped and a list with none left keeps `metrics` too; the
// count must be backed by the bytes (the archive throws otherwise) and at
// most 1000 numbers are kept.
void ReadSummaryMetrics(Archive& ar, std::vector<int32_t>& metrics);
void WriteSummaryMetrics(Archive& ar, const std::vector<int32_t>& metrics);
std::string ArchiveBytes(const Archive& ar);

} // namespace keq::app

/*
 * Reads and writes the summary-metric list at the end of both document files, and turns a written
 * archive into a byte string. Reading falls back to the caller's list whenever nothing valid is
 * read.
 */
#include "app/document_file.h"

#include <algorithm>

#include "framework/settings.h"
#include "platform/archive.h"

namespace keq::app {

namespace {
// A summary list longer than this is damaged.
constexpr int32_t kMaxStoredMetrics = 1000;
} // namespace

void ReadSummaryMetrics(Archive& ar, std::vector<int32_t>& metrics)
{
    const int32_t n = ar.readInt32();
    if (n <= 0)
        return;
    // Each number takes 4 bytes, so the count is checked against the archive's remaining bytes
    // before any read.
    ar.checkCount(n, 4);
    std::vector<int32_t> read;
    read.reserve(static_cast<size_t>(std::min(n, kMaxStoredMetrics)));
    // Every one of the n numbers is read, even past the cap, so the archive ends up after the
    // list; with n = 1500, 1500 are read and the first 1000 kept.
    for (int32_t i = 0; i < n; ++i) {
        const int32_t m = ar.readInt32();
        if (i < kMaxStoredMetrics)
            read.push_back(m);
    }
    std::vector<int32_t> valid = ui::ValidMetrics(read);
    if (!valid.empty())
        metrics = std::move(valid);
}

void WriteSummaryMetrics(Archive& ar, const std::vector<int32_t>& metrics)
{
    ar.writeInt32(static_cast<int32_t>(metrics.size()));
    for (int32_t m : metrics)
        ar.writeInt32(m);
}

std::string ArchiveBytes(const Archive& ar)
{
    const std::vector<uint8_t>& out = ar.bytes();
    // The bytes are copied as they are, zero bytes included, since the string takes an explicit
    // length.
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

} // namespace keq::app

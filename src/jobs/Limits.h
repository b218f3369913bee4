// What one job may cost at most. Job files, print texts and received archives come from other
// programs and from outside; these bounds keep a hostile or broken one from taking the memory,
// the disk or the time that the other jobs need. A job over a limit fails cleanly: the monitor
// files it into its error folder, the outside programs refuse it with a reason on standard
// error and a non-zero exit status, and nothing half-made is left behind.
#pragma once

#include <cstdint>

namespace lmv::limits {

// Job files (*.7za, *.T2P, job lists *.DAT): a few lines of names.
inline constexpr std::int64_t kMaxJobFileBytes = 1 << 20;  // 1 MiB

// A print text handed to the TXT-to-PDF stage and to the converter.
inline constexpr std::int64_t kMaxPrintTextBytes = 32 << 20;  // 32 MiB

// Pages of one PDF made by the converter (its PDF library cannot make 32,768 or more).
inline constexpr std::int64_t kMaxPdfPages = 30000;

// A received archive, before anything of it is written: entries, the total of their sizes
// once extracted, and the size of any one entry.
inline constexpr std::int64_t kMaxArchiveEntries = 100000;
inline constexpr std::int64_t kMaxExtractedBytes = std::int64_t(1) << 30;  // 1 GiB
inline constexpr std::int64_t kMaxEntryBytes = std::int64_t(512) << 20;    // 512 MiB

}  // namespace lmv::limits

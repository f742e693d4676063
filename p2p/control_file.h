#pragma once
// What a download's control file "<name>.aria2" says of its progress: the file's length and the bytes
// already on disk. A paused download that aria2 has not yet started in this run (a task restored
// paused at the next start) reports nothing of its own until it runs; this reader lets it show what is
// on disk meanwhile.
//
// The control file (aria2's format version 1, big-endian): version (2), extension (4), info-hash
// length (4) and info hash, piece length (4), total length (8), upload length (8), bitfield length (4)
// and bitfield (one bit per piece, the most significant bit first), the number of pieces in flight (4),
// then for each: index (4), length (4), its block bitfield length (4) and bitfield (one bit per 16 KiB
// block).
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace morvalin::p2p {

struct DiskProgress {
  std::int64_t total = 0;
  std::int64_t completed = 0;
};

// The progress a control file's bytes describe; nothing for a file that is truncated, malformed or of
// another version. `completed` never exceeds `total`.
std::optional<DiskProgress> ParseControlFile(std::span<const std::uint8_t> bytes);

// Reads "<path>.aria2" (at most a few MiB) and parses it; nothing when it is missing or unreadable.
std::optional<DiskProgress> ReadControlFileProgress(const std::string& path);

}  // namespace morvalin::p2p

/*
 * Holds fixed-size records in memory and appends them to an anonymous temporary file whenever the
 * buffer reaches kBufferRecords records. Records can then be read back by index and copied out in
 * order. Indices below spilled_ are in the file and the rest in buffer_, so callers can append,
 * read and copy without knowing where each record lives.
 */
#include "convert/record_spool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace morvalin {

namespace {
Status SpoolError() { return FileError("temporary file", errno); }
}  // namespace

RecordSpool::~RecordSpool() { Clear(); }

void RecordSpool::Clear() {
  if (spill_ != nullptr) std::fclose(spill_);
  spill_ = nullptr;
  spilled_ = 0;
  buffer_.clear();
  buffer_.shrink_to_fit();
}

Status RecordSpool::Append(std::span<const uint8_t> record) {
  buffer_.insert(buffer_.end(), record.begin(), record.end());
  // Below the threshold nothing touches the disk; the temporary file is created on the first
  // spill.
  if (buffer_.size() < kBufferRecords * record_size_) return {};
  if (spill_ == nullptr && (spill_ = std::tmpfile()) == nullptr) return SpoolError();
  // Seeking to the end first matters because Get may have moved the file position while reading.
  if (std::fseek(spill_, 0, SEEK_END) != 0 ||
      std::fwrite(buffer_.data(), 1, buffer_.size(), spill_) != buffer_.size()) {
    return SpoolError();
  }
  spilled_ += buffer_.size() / record_size_;
  buffer_.clear();
  return {};
}

Status RecordSpool::Get(uint64_t index, std::span<uint8_t> out) {
  if (index >= spilled_) {
    // An index at or past spilled_ lies in memory, (index - spilled_) records into buffer_.
    std::memcpy(out.data(), buffer_.data() + (index - spilled_) * record_size_, record_size_);
    return {};
  }
  if (std::fseek(spill_, static_cast<long>(index * record_size_), SEEK_SET) != 0 ||
      std::fread(out.data(), 1, record_size_, spill_) != record_size_) {
    return SpoolError();
  }
  return {};
}

Status RecordSpool::CopyTo(OutputFile& file) {
  if (spill_ != nullptr) {
    std::rewind(spill_);
    std::vector<uint8_t> block(kBufferRecords * record_size_);
    // Copies the spilled bytes block by block and then the in-memory tail, so the output holds
    // every record in append order.
    for (uint64_t left = spilled_ * record_size_; left > 0;) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
      if (std::fread(block.data(), 1, n, spill_) != n) return SpoolError();
      MORVALIN_RETURN_IF_ERROR(file.Write(std::span<const uint8_t>(block.data(), n)));
      left -= n;
    }
  }
  return file.Write(buffer_);
}

}  // namespace morvalin

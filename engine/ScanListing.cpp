/*
 * Packs the files of each listed directory into large string chunks and unpacks them on request.
 * Begin notes where a directory's records start, Add appends them, and End files the finished
 * slice under its table entry for Take to read. Slices hold chunk numbers and offsets, not
 * pointers, so they stay good when the vector of chunks grows. Add and Take must handle the fields
 * in the same order.
 */
#include "ScanListing.h"

#include <algorithm>
#include <cstring>

namespace chronoset {

namespace {

// A file's record: attributes, reparse tag, flags, the three times, the name's length, the name,
// the short name's length, the short name.
constexpr std::size_t FixedBytes = 11 * sizeof(std::uint32_t);
// What the listing says beyond the attributes: the run leaves such entries alone.
constexpr std::uint32_t IsReparsePoint = 1, HasNoShortName = 2;
constexpr std::size_t ChunkBytes = std::size_t{1} << 20;

void Put(std::string& chunk, std::uint32_t value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  chunk.append(bytes, sizeof value);
}

// Copies byte by byte because names of any length leave the numbers after them unaligned; moves
// `at` on to the next field.
std::uint32_t Get(const char*& at) {
  std::uint32_t value;
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
  return value;
}

}  // namespace

void ScanListing::Reset(std::size_t limit) {
  chunks_ = {};
  slices_ = {};
  bytes_ = 0;
  limit_ = limit;
  entry_ = 0;
}

void ScanListing::Begin(std::int32_t entry) {
  // Entry 0 means nothing is being kept, which turns Add and End into no-ops until the next Begin.
  entry_ = limit_ > 0 && entry > 0 ? entry : 0;
  if (entry_ == 0) return;
  slice_ = Slice{};
  // A full last chunk cannot take another record, so the slice starts in the chunk that Add will
  // create next.
  if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) {
    slice_.Chunk = static_cast<std::uint32_t>(chunks_.size());
  } else {
    slice_.Chunk = static_cast<std::uint32_t>(chunks_.size() - 1);
    slice_.Offset = static_cast<std::uint32_t>(chunks_.back().size());
  }
  chunkSizeAtBegin_ = chunks_.size();
}

void ScanListing::Add(const TSearchRec& file) {
  if (entry_ == 0) return;
  const std::size_t need = FixedBytes + file.Name.size() + file.ShortName.size();
  if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < need) {
    // A record is never split, so one larger than a chunk gets a chunk of its own size. With a
    // limit of 1.5 MB, one chunk of 1 MB fits and the second would exceed it.
    const std::size_t size = std::max(need, std::min(ChunkBytes, limit_));
    if (bytes_ + size > limit_) {
      // Used up: this directory and every one after it are listed again.
      Drop();
      limit_ = 0;
      return;
    }
    chunks_.emplace_back().reserve(size);
    // Counts the capacity, which may exceed what was asked for; Drop subtracts the same figure.
    bytes_ += chunks_.back().capacity();
  }
  std::string& chunk = chunks_.back();
  Put(chunk, file.Attr);
  Put(chunk, file.ReparseTag);
  Put(chunk, (file.ReparsePoint ? IsReparsePoint : 0) | (file.NoShortName ? HasNoShortName : 0));
  for (const FILETIME* time : {&file.CreationTime, &file.LastAccessTime, &file.LastWriteTime}) {
    Put(chunk, time->dwLowDateTime);
    Put(chunk, time->dwHighDateTime);
  }
  Put(chunk, static_cast<std::uint32_t>(file.Name.size()));
  chunk += file.Name;
  Put(chunk, static_cast<std::uint32_t>(file.ShortName.size()));
  chunk += file.ShortName;
  ++slice_.Count;
}

void ScanListing::End(int findResult) {
  if (entry_ == 0) return;
  // Entries skipped on the way get slots with Kept false, so Take refuses them. A directory
  // without files is still kept, with Count 0.
  if (slices_.size() <= static_cast<std::size_t>(entry_)) slices_.resize(entry_ + 1);
  slice_.FindResult = findResult;
  slice_.Kept = true;
  slices_[entry_] = slice_;
  entry_ = 0;
}

// The files added since Begin go again.
void ScanListing::Drop() {
  while (chunks_.size() > chunkSizeAtBegin_) {
    bytes_ -= chunks_.back().capacity();
    chunks_.pop_back();
  }
  // Cuts the chunk shared with earlier directories back to their last record. If the slice began
  // in a new chunk, the loop has already removed everything.
  if (!chunks_.empty() && slice_.Chunk < chunks_.size()) chunks_.back().resize(slice_.Offset);
  entry_ = 0;
}

bool ScanListing::Take(std::int32_t entry, std::vector<TSearchRec>& files, std::int32_t& findResult) const {
  // On false, `files` and `findResult` are left untouched.
  if (entry <= 0 || static_cast<std::size_t>(entry) >= slices_.size() || !slices_[entry].Kept) return false;
  const Slice& slice = slices_[entry];
  files.clear();
  files.reserve(slice.Count);
  std::size_t chunk = slice.Chunk, offset = slice.Offset;
  for (std::uint32_t i = 0; i < slice.Count; ++i) {
    // The records go on in the next chunk. This can happen at the very first file, when the tail
    // noted by Begin was too short for it.
    if (offset == chunks_[chunk].size()) {
      ++chunk;
      offset = 0;
    }
    const char* at = chunks_[chunk].data() + offset;
    TSearchRec& file = files.emplace_back();
    file.Attr = Get(at);
    file.ReparseTag = Get(at);
    const std::uint32_t flags = Get(at);
    file.ReparsePoint = (flags & IsReparsePoint) != 0;
    file.NoShortName = (flags & HasNoShortName) != 0;
    for (FILETIME* time : {&file.CreationTime, &file.LastAccessTime, &file.LastWriteTime}) {
      time->dwLowDateTime = Get(at);
      time->dwHighDateTime = Get(at);
    }
    const std::uint32_t length = Get(at);
    file.Name.assign(at, length);
    at += length;
    const std::uint32_t shortLength = Get(at);
    file.ShortName.assign(at, shortLength);
    offset = at + shortLength - chunks_[chunk].data();
  }
  findResult = slice.FindResult;
  return true;
}

}  // namespace chronoset

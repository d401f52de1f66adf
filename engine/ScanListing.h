// The files the scan meets while it lists a directory, kept compactly, so that a run whose
// pattern takes every name changes them without listing the directory a second time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FileServices.h"

namespace chronoset {

class ScanListing {
 public:
  // What a run keeps at most: 32 MB hold some 700,000 files of names as long as 8.3 ones, or
  // 400,000 of 40-byte names. Directories listed once it is used up are listed again.
  static constexpr std::size_t DefaultLimit = std::size_t{32} << 20;

  // Lets go of everything kept; `limit` bytes may be kept from now on.
  void Reset(std::size_t limit);
  // Table entry `entry`'s listing begins; entries come in ascending order.
  void Begin(std::int32_t entry);
  void Add(const TSearchRec& file);
  // The listing ran to its end with `findResult`; one broken off is not ended.
  void End(int findResult);
  // The files of `entry` in their order and the code that ended their listing; false where
  // none is kept.
  bool Take(std::int32_t entry, std::vector<TSearchRec>& files, std::int32_t& findResult) const;
  std::size_t Bytes() const { return bytes_; }

 private:
  struct Slice {
    std::uint32_t Chunk = 0, Offset = 0, Count = 0;
    std::int32_t FindResult = 0;
    bool Kept = false;
  };
  void Drop();

  std::vector<std::string> chunks_;
  std::vector<Slice> slices_;  // by table entry
  std::size_t bytes_ = 0;      // held by the chunks
  std::size_t limit_ = 0;
  std::int32_t entry_ = 0;  // the listing being kept, 0 when none
  Slice slice_;
  std::size_t chunkSizeAtBegin_ = 0;
};

}  // namespace chronoset

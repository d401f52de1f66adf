// The entries of another tree (or of a record of one) by their path below its root, so that
// each entry of a run finds the one it was copied or converted from, and takes its times.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileServices.h"

namespace chronoset {

struct CounterpartTimes {
  // Zero where the other tree gives none.
  FILETIME Creation, LastAccess, LastWrite;
};

// How an entry found its counterpart: the first rule that gives any decides.
enum class MatchedBy { SamePath, OtherExtension, SameName };

struct CounterpartMatch {
  // Set where exactly one counterpart was found.
  std::optional<CounterpartTimes> Times;
  MatchedBy How = MatchedBy::SamePath;
  // The counterpart's relative path where one was found; else why not ("no counterpart",
  // "2 counterparts: a\x.jpg, b\x.jpg").
  std::string Text;
};

class OtherTree {
 public:
  // Names compare in `upperCase` (the platform's case table, FileServices::UpperCaseName), as
  // the file systems the trees live on do; none: A to Z only.
  explicit OtherTree(std::function<std::string(std::string_view)> upperCase = {}) : upperCase_(std::move(upperCase)) {}
  // `relative`: `\` between the parts, none at either end; "." the root itself.
  void Add(std::string_view relative, bool directory, const CounterpartTimes& times);
  // After the last Add, before the first Match.
  void Seal();
  // A file matches files, a directory directories: the same relative path, else the same path
  // with another extension, else the same name anywhere.
  CounterpartMatch Match(std::string_view relative, bool directory) const;
  std::size_t Size() const { return entries_.size(); }
  // What the index holds, in bytes.
  std::size_t Bytes() const;

 private:
  // The path as listed, for the lines; its upper case, whose parts the keys are.
  struct Entry {
    std::uint32_t Offset, Length;
    std::uint32_t KeyOffset, KeyLength, NameStart, StemLength;
    bool Directory;
    CounterpartTimes Times;
  };
  enum class Key { Path, Stem, Name };
  std::string Upper(std::string_view text) const;
  std::string_view KeyOf(const Entry& entry, Key key) const;
  std::string_view PathOf(const Entry& entry) const;
  std::vector<std::uint32_t> Candidates(const std::vector<std::uint32_t>& index, Key key, std::string_view value,
                                        bool directory) const;

  std::function<std::string(std::string_view)> upperCase_;
  std::string text_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> byPath_, byStem_, byName_;
};

// The listing of the other tree failed: the directory that could not be listed and the code.
struct TreeListingFailure {
  std::string Directory;
  int Code = 0;
};

// Lists everything below `root` (a full path) into `tree`, the root itself as "."; a link is
// neither entered nor taken, hidden and system entries are. The tree should compare names with
// the platform's case table (files.UpperCaseName).
std::optional<TreeListingFailure> ListOtherTree(FileServices& files, const std::string& root, OtherTree& tree);

}  // namespace chronoset

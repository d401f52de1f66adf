// Which entries a run takes beyond the windows' one pattern: several patterns, exclusions,
// last-write bounds, and directories as targets of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileServices.h"

namespace chronoset {

// A pattern as the platform's search reads it: `*.*` and `*.` as the platform reads them, `?`
// taking no character before a dot or at the end, letters compared in the case `files` says
// the platform's search compares them in. Time linear in the name's and the pattern's lengths.
class NamePattern {
 public:
  NamePattern(std::string_view pattern, const FileServices& files);
  bool Matches(std::string_view name) const;
  // The platform's search matches the long name or the short one.
  bool Matches(const TSearchRec& entry) const;

 private:
  std::u32string expression_;
  const FileServices* files_;
};

// What is in a directory decides its time; NothingInside where it holds nothing that counts.
inline constexpr int NothingInside = 1902;
struct NewestTime {
  std::optional<FILETIME> Time;
  int Code = 0;  // why there is none: NothingInside or the listing's failure
};
// The newest last-write time among the entries directly inside `directory`, links not counted,
// nor the entries `passOver` names (by their full paths).
NewestTime NewestInside(FileServices& files, const std::string& directory,
                        const std::function<bool(const std::string& path)>& passOver = {});

class Selection {
 public:
  // File patterns, each listed through the platform's search; none: no file is a target.
  std::vector<std::string> Patterns{"*.*"};
  // A file whose name matches one of these is not a target.
  std::vector<std::string> ExcludedFiles;
  // A directory whose name matches one of these is neither entered nor set.
  std::vector<std::string> ExcludedDirectories;
  // Only entries last written before Before, and on or after NotBefore (UTC ticks).
  std::optional<std::int64_t> Before, NotBefore;
  // Directories whose names match this are targets too; none: no directory is.
  std::optional<std::string> DirectoryPattern;

  bool TakesFiles() const { return !Patterns.empty(); }
  bool TakesDirectories() const { return DirectoryPattern.has_value(); }
  // The scan enters the directory it met.
  bool Enters(const TSearchRec& directory) const;
  // Drops what an exclusion or a bound leaves out of a directory's listed files.
  void KeepTakenFiles(std::vector<TSearchRec>& files) const;
  // Appends to `into` what `more` lists that `into` does not hold yet.
  static void MergeListing(std::vector<TSearchRec>& into, std::vector<TSearchRec>& more);

  // A run begins: patterns are read in the case `files` compares names in, and the run's
  // directories are forgotten.
  void Reset(const FileServices& files);
  // The run's directories: what the listing that met each one said, by table entry.
  void FoundDirectory(std::int32_t entry, std::int32_t parent, const TSearchRec& listed);
  std::int32_t ParentOf(std::int32_t entry) const { return directories_[entry].Parent; }
  // The entry's record as it was listed, where it is a target.
  std::optional<TSearchRec> TargetDirectory(std::int32_t entry, const std::string& path) const;

 private:
  bool InBounds(const TSearchRec& entry) const;
  std::vector<NamePattern> excludedFiles_, excludedDirectories_;
  std::optional<NamePattern> directoryPattern_;
  struct Directory {
    std::int32_t Parent = 0;
    std::uint32_t Attr = 0, ReparseTag = 0;
    FILETIME CreationTime, LastAccessTime, LastWriteTime;
    bool Known = false, ReparsePoint = false;
    std::string ShortName;
  };
  std::vector<Directory> directories_;
};

}  // namespace chronoset

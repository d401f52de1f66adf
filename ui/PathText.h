// What the drive list and the directory list compute without a window: the label's shortened
// path, the directory list's entries and its moves, the drive list's entry texts. Header only,
// so the native tests take it without the Windows build.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/FileServices.h"

namespace chronoset::ui {

inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
inline bool IsDriveLetter(char c) { return UpperAscii(c) >= 'A' && UpperAscii(c) <= 'Z'; }
inline bool SameLetter(char a, char b) { return UpperAscii(a) == UpperAscii(b); }

// The part before the root's backslash: "C:", "\\server\share", or "" for a path with neither.
inline std::string PathPrefix(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  if (path.rfind("\\\\", 0) == 0) {
    const auto server = path.find('\\', 2);
    if (server == std::string::npos) return path;
    const auto share = path.find('\\', server + 1);
    return share == std::string::npos ? path : path.substr(0, share);
  }
  return {};
}

// The names below the root, in order.
inline std::vector<std::string> PathNames(const std::string& path) {
  std::vector<std::string> names;
  std::size_t from = PathPrefix(path).size();
  while (from < path.size()) {
    auto end = path.find('\\', from);
    if (end == std::string::npos) end = path.size();
    if (end > from) names.push_back(path.substr(from, end - from));
    from = end + 1;
  }
  return names;
}

// Width of a text in pixels, in the font it is shown in.
using TextWidth = std::function<int(const std::string&)>;

// `path` made to fit `maxWidth`: the directory names after the drive give way to "..." one by
// one (C:\A\B\NAME, C:\...\B\NAME, C:\...\NAME), then the drive goes (...\NAME), then all but
// the final name (NAME). The final name alone is given even when it is still too wide.
inline std::string MinimizePath(const std::string& path, int maxWidth, const TextWidth& width) {
  if (width(path) <= maxWidth) return path;
  std::vector<std::string> names = PathNames(path);
  if (names.empty()) return path;  // a root: nothing to drop
  const std::string prefix = PathPrefix(path);
  const std::string finalName = names.back();
  names.pop_back();

  std::vector<std::string> forms;
  for (std::size_t dropped = 1; dropped <= names.size(); ++dropped) {
    std::string form = prefix + "\\...\\";
    for (std::size_t i = dropped; i < names.size(); ++i) form += names[i] + "\\";
    forms.push_back(form + finalName);
  }
  forms.push_back("...\\" + finalName);
  for (const std::string& form : forms) {
    if (width(form) <= maxWidth) return form;
  }
  return finalName;
}

// Directory names in the list's order: alphabetical, case ignored (ASCII letters), ties by code.
inline bool DirNameBefore(const std::string& a, const std::string& b) {
  const auto folded = [](const std::string& s) {
    std::string f = s;
    std::transform(f.begin(), f.end(), f.begin(), LowerAscii);
    return f;
  };
  const std::string fa = folded(a), fb = folded(b);
  return fa != fb ? fa < fb : a < b;
}

struct DirItem {
  std::string Text;  // what the entry shows
  std::string Path;  // the directory it opens
  int Level = 0;     // indent: 0 the root
  bool Open = false; // on the way down to the list's directory (or that directory itself)
};

// The list's entries for `dir`: the root, each directory down to `dir`, then `subdirs` in the
// list's order.
inline std::vector<DirItem> DirectoryItems(const std::string& dir, std::vector<std::string> subdirs) {
  std::vector<DirItem> items;
  const std::string prefix = PathPrefix(dir);
  std::string path = prefix + "\\";
  items.push_back({path, path, 0, true});
  int level = 0;
  for (const std::string& name : PathNames(dir)) {
    if (path.back() != '\\') path += '\\';
    path += name;
    items.push_back({name, path, ++level, true});
  }
  std::sort(subdirs.begin(), subdirs.end(), DirNameBefore);
  const std::string parent = path.back() == '\\' ? path : path + "\\";
  for (const std::string& name : subdirs) items.push_back({name, parent + name, level + 1, false});
  return items;
}

struct SubdirNames {
  std::vector<std::string> Names;
  int ErrorCode = 0;  // a search failure other than "nothing (more) found"
};

// The directories directly below `dir`, "." and ".." left out. Hidden and system directories
// are not offered, as a plain directory search does not deliver them.
inline SubdirNames ReadSubdirectories(FileServices& files, const std::string& dir) {
  SubdirNames result;
  TSearchRec rec;
  const std::string pattern = dir + (!dir.empty() && dir.back() == '\\' ? "" : "\\") + "*.*";
  int code = files.StartDirSearch(pattern, Attr::Directory, rec);
  while (code == 0) {
    if ((rec.Attr & Attr::Directory) != 0 && rec.Name != "." && rec.Name != "..") result.Names.push_back(rec.Name);
    code = files.NextDirEntry(rec);
  }
  files.EndDirSearch(rec);
  if (!files.IsNoMatch(code)) result.ErrorCode = code;
  return result;
}

// The directory list without its window. Every move goes through the process's current
// directory: the checked change (EInOutError on failure), then the full path read back.
class DirectoryModel {
 public:
  // `driveDir` gives the directory the system keeps as current for a drive letter.
  DirectoryModel(FileServices& files, std::function<std::string(char)> driveDir)
      : files_(files), driveDir_(std::move(driveDir)) {}

  // Takes the process's current directory as it stands. A listing failure is kept, not raised:
  // the list is being made and nobody asked for a move yet. A current directory the platform
  // cannot name leaves the list empty: it shows no directory it did not enter.
  void Load() {
    directory_ = files_.ReadCurrentDir();
    Rebuild();
  }

  // Opens `path`. A failure to enter it, or to name what was entered, raises and leaves the list
  // as it was; a failure to list the new directory raises after the list has moved, so the user
  // sees both.
  void SetDirectory(const std::string& path) {
    files_.ChangeCurrentDirChecked(path);
    std::string entered = files_.ReadCurrentDir();
    if (entered.empty()) throw EInOutError(UnnamedDirectory, files_.InOutErrorText(UnnamedDirectory));
    directory_ = std::move(entered);
    Rebuild();
    if (listError_ != 0) throw EInOutError(listError_, files_.InOutErrorText(listError_));
  }

  // Another letter (case ignored) moves to that drive's current directory.
  void SetDrive(char letter) {
    if (SameLetter(letter, Drive())) return;
    SetDirectory(driveDir_(UpperAscii(letter)));
  }

  const std::string& Directory() const { return directory_; }
  char Drive() const { return directory_.empty() ? '\0' : directory_[0]; }
  const std::vector<DirItem>& Items() const { return items_; }
  // The entry of the directory itself.
  int DirectoryIndex() const {
    int index = 0;
    while (index + 1 < static_cast<int>(items_.size()) && items_[index + 1].Open) ++index;
    return index;
  }
  int ListError() const { return listError_; }

 private:
  // "Path not found": the directory entered has no name the platform can give.
  static constexpr int UnnamedDirectory = 3;

  void Rebuild() {
    if (directory_.empty()) {
      listError_ = UnnamedDirectory;
      items_.clear();
      return;
    }
    SubdirNames subdirs = ReadSubdirectories(files_, directory_);
    listError_ = subdirs.ErrorCode;
    items_ = DirectoryItems(directory_, std::move(subdirs.Names));
  }

  FileServices& files_;
  std::function<std::string(char)> driveDir_;
  std::string directory_;
  std::vector<DirItem> items_;
  int listError_ = 0;
};

// The drive list's entry for a drive, or nothing for a type the list does not show. `label`
// is empty (no value) when the volume could not be asked; texts come in lower case already.
inline std::optional<std::string> DriveEntryText(char letter, std::uint32_t type,
                                                 const std::optional<std::string>& label,
                                                 const std::string& networkName) {
  std::string text{LowerAscii(letter), ':'};
  const std::string bracketed = label ? " [" + *label + "]" : std::string();
  switch (type) {
    case DriveType::Removable: return text;
    case DriveType::Fixed:
    case DriveType::CdRom:
    case DriveType::RamDisk: return text + bracketed;
    case DriveType::Remote: return text + (networkName.empty() ? bracketed : " " + networkName);
    default: return std::nullopt;
  }
}

// The error mode while the drive list has the focus: no system box asking for a medium then.
// Entering sets it and keeps the former mode, leaving puts that back; closing the dialog puts it
// back too when the focus never left the drive list (Esc or an accelerator closed it).
class CriticalErrorMode {
 public:
  void Enter(FileServices& files) {
    SavedErrorMode = static_cast<std::uint16_t>(files.SetErrorMode(SemFailCriticalErrors));
    set_ = true;
  }
  void Exit(FileServices& files) {
    files.SetErrorMode(SavedErrorMode);
    set_ = false;
  }
  void Close(FileServices& files) {
    if (set_) Exit(files);
  }

  std::uint16_t SavedErrorMode = 0;

 private:
  bool set_ = false;
};

// The drive test's number: the letter in upper case less 64 (A is 1).
inline int DriveNumberOf(char letter) { return UpperAscii(letter) - 64; }

}  // namespace chronoset::ui

/*
 * An in-memory file system with drives, directories, files and links, for tests that need a disk
 * without touching one. Paths pass through FullPath to become absolute, then through Key to become
 * upper-case keys into nodes_, so lookups ignore case while each node keeps its name as given.
 * Followed swaps links for their targets, and FileKey leads a second hard-linked name to the node
 * that holds the times. Searches and open files are numbered handles kept in maps until they are
 * ended or closed. Public counters, hooks and per-drive settings let a test watch calls and
 * provoke failures.
 */
#include "MemoryFileServices.h"

#include "engine/Calendar.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace chronoset::fakes {

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 127 are where char is signed.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string UpperText(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), Upper);
  return text;
}

// Expects a full path. A root is its own parent, and the parent of an entry directly below it
// keeps the backslash: "C:\a" gives "C:\", while "C:\a\b" gives "C:\a".
std::string Parent(const std::string& fullPath) {
  if (fullPath.size() <= 3) return fullPath;
  const auto last = fullPath.find_last_of('\\');
  return last <= 2 ? fullPath.substr(0, 3) : fullPath.substr(0, last);
}

std::string LeafName(const std::string& fullPath) {
  return fullPath.substr(fullPath.find_last_of('\\') + 1);
}

// A star tries the rest of the pattern against each remaining suffix of the name, the empty one
// included, so it can stand for no characters. A question mark needs exactly one character, and
// letters compare without case.
bool GlobMatch(const char* pattern, const char* name) {
  for (; *pattern; ++pattern) {
    if (*pattern == '*') {
      for (const char* rest = name;; ++rest) {
        if (GlobMatch(pattern + 1, rest)) return true;
        if (!*rest) return false;
      }
    }
    if (!*name || (*pattern != '?' && Upper(*pattern) != Upper(*name))) return false;
    ++name;
  }
  return !*name;
}

// The platform's matching: a trailing ".*" also takes names without an extension.
bool WildcardMatch(const std::string& pattern, const std::string& name) {
  if (GlobMatch(pattern.c_str(), name.c_str())) return true;
  // "*.*" does not match "README" above, as there is no dot to find. Without its last two
  // characters the pattern is "*", which does.
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos) {
    return GlobMatch(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
  }
  return false;
}

}  // namespace

MemoryFileServices::MemoryFileServices() {
  AddDrive('C', DriveType::Fixed);
  currentDir_ = "C:\\";
}

std::string MemoryFileServices::Key(const std::string& fullPath) { return UpperText(fullPath); }

// Adding a drive again replaces its type and size and resets its current directory to the root,
// but try_emplace leaves an existing root node, and so its tree, in place.
void MemoryFileServices::AddDrive(char letter, std::uint32_t type, std::int32_t totalSize) {
  letter = Upper(letter);
  const std::string root = std::string(1, letter) + ":\\";
  drives_[letter] = Drive{type, totalSize, root};
  nodes_.try_emplace(Key(root), Node{root, Attr::Directory, {}, {}, 0, {}, false, {}});
}

// Resolves a path by text alone: links are not followed and nothing has to exist. With the current
// directory "C:\Photos", "..\Music\.\a.jpg" becomes "C:\Music\a.jpg", and an empty path gives the
// current directory itself.
std::string MemoryFileServices::FullPath(const std::string& path) const {
  std::string base = currentDir_;
  std::string rest = path;
  if (path.size() >= 2 && path[1] == ':') {
    const auto drive = drives_.find(Upper(path[0]));
    // A path such as "D:x" is relative to the current directory of D, not to that of the current
    // drive. A drive that was never added counts from its root.
    base = drive != drives_.end() ? drive->second.CurrentDir : std::string(1, Upper(path[0])) + ":\\";
    rest = path.substr(2);
  }
  // A leading backslash drops the current directory but keeps its drive.
  if (!rest.empty() && rest[0] == '\\') base = base.substr(0, 3);
  std::vector<std::string> parts;
  auto split = [&parts](const std::string& text, std::size_t from) {
    while (from <= text.size()) {
      auto end = text.find('\\', from);
      if (end == std::string::npos) end = text.size();
      const std::string part = text.substr(from, end - from);
      if (part == "..") {
        // Going up from the root stays at the root.
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      from = end + 1;
    }
  };
  split(base, 3);
  split(rest, 0);
  std::string full = base.substr(0, 3);
  for (std::size_t i = 0; i < parts.size(); ++i) full += (i ? "\\" : "") + parts[i];
  return full;
}

// Looks up exactly the path given, without following links; callers that want the target pass the
// path through Followed first.
MemoryFileServices::Node* MemoryFileServices::Find(const std::string& fullPath) {
  const auto it = nodes_.find(Key(fullPath));
  return it == nodes_.end() ? nullptr : &it->second;
}

const MemoryFileServices::Node* MemoryFileServices::Find(const std::string& fullPath) const {
  const auto it = nodes_.find(Key(fullPath));
  return it == nodes_.end() ? nullptr : &it->second;
}

// An entry that already exists is left as it is, attributes included. Missing parents are made
// first, with default attributes; that climb ends at the drive's root, so the drive has to be
// added beforehand.
void MemoryFileServices::AddDir(const std::string& path, std::uint32_t attributes) {
  const std::string full = FullPath(path);
  if (Find(full)) return;
  const std::string parent = Parent(full);
  if (!Find(parent)) AddDir(parent);
  nodes_[Key(full)] = Node{LeafName(full), attributes | Attr::Directory, {}, {}, 0, {}, false, {}};
  // Children holds keys, not names or nodes, so each key listed here needs its node in nodes_.
  Find(parent)->Children.push_back(Key(full));
}

// An existing entry of that name is replaced by a fresh node. Its key is added to the parent only
// when the name is new, or listings would show the file twice.
void MemoryFileServices::AddFile(const std::string& path, std::uint32_t attributes, FileTimes times) {
  const std::string full = FullPath(path);
  const std::string parent = Parent(full);
  if (!Find(parent)) AddDir(parent);
  if (!Find(full)) Find(parent)->Children.push_back(Key(full));
  nodes_[Key(full)] = Node{LeafName(full), attributes & ~Attr::Directory, times, {}, 0, {}, false, {}};
}

// The target is made absolute now, so a later change of the current directory does not move it. It
// need not exist; Followed then ends at a path that is not found.
void MemoryFileServices::AddLink(const std::string& path, const std::string& target, bool directory,
                                 std::uint32_t tag) {
  const std::string full = FullPath(path);
  const std::string parent = Parent(full);
  if (!Find(parent)) AddDir(parent);
  if (!Find(full)) Find(parent)->Children.push_back(Key(full));
  nodes_[Key(full)] = Node{LeafName(full), (directory ? Attr::Directory : Attr::Archive) | Attr::ReparsePoint, {}, {},
                           tag, FullPath(target), false, {}};
}

// Stores a target but neither the reparse attribute nor a tag. Listings therefore show this entry
// under its own name with the attributes and times of its target.
void MemoryFileServices::AddUnmarkedLink(const std::string& path, const std::string& target) {
  const std::string full = FullPath(path);
  const std::string parent = Parent(full);
  if (!Find(parent)) AddDir(parent);
  if (!Find(full)) Find(parent)->Children.push_back(Key(full));
  nodes_[Key(full)] = Node{LeafName(full), Attr::Archive, {}, {}, 0, FullPath(target), false, {}};
}

// Rebuilds the path from the names stored in the nodes, one level at a time: "C:\PHOTOS\a.jpg"
// gives "C:\Photos\A.jpg" if the entries were added so. The drive letter stays as passed in, and
// the result is empty when a level is missing.
std::string MemoryFileServices::TrueCase(const std::string& fullPath) const {
  if (fullPath.size() <= 3) return fullPath;
  std::string result = fullPath.substr(0, 2);
  for (std::size_t end = 2; end < fullPath.size();) {
    const std::size_t next = std::min(fullPath.find('\\', end + 1), fullPath.size());
    const Node* node = Find(fullPath.substr(0, next));
    if (!node) return {};
    result += '\\' + node->Name;
    end = next;
  }
  return result;
}

// Goes by the path the file was opened at, not by its file key, so a file opened for update
// through a second hard-linked name reports that name.
std::string MemoryFileServices::FinalPathOfHandle(HFile handle) {
  const auto it = openedAt_.find(handle);
  return it == openedAt_.end() ? std::string() : TrueCase(it->second);
}

std::string MemoryFileServices::FinalPathOf(const std::string& path) { return TrueCase(Followed(FullPath(path))); }

void MemoryFileServices::AddHardLink(const std::string& path, const std::string& existing) {
  // Resolving to the first name here keeps SameAs one step deep: a link made to a second name
  // still points at the first, and FileKey never has to follow a chain.
  const std::string target = FileKey(Key(FullPath(existing)));
  if (!nodes_.count(target)) throw std::logic_error("no such file: " + existing);
  const std::string full = FullPath(path);
  const std::string parent = Parent(full);
  if (!Find(parent)) AddDir(parent);
  if (!Find(full)) Find(parent)->Children.push_back(Key(full));
  // The copy brings the attributes along. Its times are only those of this moment; TimesOf and
  // directory searches take the current ones from the first name's node.
  Node node = nodes_.at(target);
  node.Name = LeafName(full);
  node.Children.clear();
  node.SameAs = target;
  nodes_[Key(full)] = node;
  hasSecondNames_ = true;
}

// May return the argument itself by reference, so when a temporary is passed, the result has to be
// used or copied within the same expression.
const std::string& MemoryFileServices::FileKey(const std::string& key) const {
  const auto it = nodes_.find(key);
  return it == nodes_.end() || it->second.SameAs.empty() ? key : it->second.SameAs;
}

// Marks an entry as a reparse point without giving it a target, so Followed does not lead away
// from it on account of the tag.
void MemoryFileServices::SetReparseTag(const std::string& path, std::uint32_t tag) {
  Node* node = Find(FullPath(path));
  if (!node) throw std::logic_error("no such entry: " + path);
  node->Attributes |= Attr::ReparsePoint;
  node->ReparseTag = tag;
}

void MemoryFileServices::WithoutShortName(const std::string& path) {
  Node* node = Find(FullPath(path));
  if (!node) throw std::logic_error("no such entry: " + path);
  node->NoShortName = true;
}

// Replaces the first link on the path by its target and starts over, because the target may itself
// lie below links. With "C:\L" linking to "C:\Real", "C:\L\a.jpg" becomes "C:\Real\a.jpg". At the
// first missing entry the path is returned as it stands, and the caller's Find then fails.
std::string MemoryFileServices::Followed(const std::string& fullPath) const {
  std::string path = fullPath;
  // A loop of links ends in a path that is not there.
  for (int hops = 0; hops < 40; ++hops) {
    // Starts behind the root's backslash, so the first prefix looked up is the first name below
    // the root, or the root itself when the path is no longer.
    std::size_t end = 3;
    bool replaced = false;
    while (end <= path.size()) {
      end = path.find('\\', end + 1);
      if (end == std::string::npos) end = path.size();
      const Node* node = Find(path.substr(0, end));
      if (!node) return path;
      if (!node->LinkTarget.empty()) {
        path = node->LinkTarget + path.substr(end);
        replaced = true;
        break;
      }
      if (end == path.size()) return path;
    }
    if (!replaced) return path;
  }
  // Reached only after 40 replacements.
  return path + "\\?";
}

void MemoryFileServices::Remove(const std::string& path) {
  const std::string full = FullPath(path);
  Node* node = Find(full);
  if (!node) return;
  // A copy, because each recursive call removes its key from the node's own list of children.
  const std::vector<std::string> children = node->Children;
  // Below a root this doubles the backslash, which FullPath drops again as an empty part.
  for (const std::string& child : children) Remove(full + "\\" + nodes_.at(child).Name);
  auto& siblings = Find(Parent(full))->Children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), Key(full)), siblings.end());
  nodes_.erase(Key(full));
}

bool MemoryFileServices::Exists(const std::string& path) const { return Find(Followed(FullPath(path))) != nullptr; }

// The times are read from the node of the file's first name, which is where setting them through
// an update handle puts them.
FileTimes MemoryFileServices::TimesOf(const std::string& path) const {
  const Node* node = Find(FileKey(Key(Followed(FullPath(path)))));
  if (!node) throw std::logic_error("no such file: " + path);
  return node->Times;
}

int MemoryFileServices::SetCurrentDir(const std::string& path) {
  if (path.empty()) return Err::PathNotFound;
  if (path.size() >= 2 && path[1] == ':' && !drives_.count(Upper(path[0]))) return Err::PathNotFound;
  const std::string full = FullPath(path);
  const Node* node = Find(Followed(full));
  if (!node || !(node->Attributes & Attr::Directory)) return Err::PathNotFound;
  // Matched against the path as asked for, before links are followed, so a denial applies to the
  // link's path and not to its target.
  if (enterDenied_.count(Key(full))) return Err::AccessDenied;
  // The path is kept with its links unresolved, both as the current directory and as that of its
  // drive, which paths like "C:x" start from.
  currentDir_ = full;
  drives_[Upper(full[0])].CurrentDir = full;
  return 0;
}

// The number comes from the path after links are followed, so a directory gets the same identity
// whether reached directly or through a link.
std::optional<DirectoryId> MemoryFileServices::DirectoryIdOf(const std::string& path) {
  const std::string full = Followed(FullPath(path));
  const Node* node = Find(full);
  if (!node || !(node->Attributes & Attr::Directory)) return std::nullopt;
  return DirectoryId{1, std::hash<std::string>{}(Key(full))};
}

// Collects all matching entries at once and then delivers the first. Entries added or removed
// later do not change a running search. On failure the record stays closed, and there is nothing
// to end.
int MemoryFileServices::StartDirSearch(const std::string& pattern, std::uint32_t attrMask, TSearchRec& rec) {
  ++SearchCount;
  rec.Open = false;
  // Called before the directory is looked up, so whatever the hook changes in the tree is already
  // seen by this search.
  if (BeforeSearch) BeforeSearch(pattern);
  const std::string dirPart = DirectoryPart(pattern);
  const std::string namePart = pattern.substr(dirPart.size());
  if (!dirPart.empty() && dirPart.size() >= 2 && dirPart[1] == ':' && !drives_.count(Upper(dirPart[0]))) {
    return Err::PathNotFound;
  }
  const std::string dir = FullPath(dirPart.empty() ? "." : dirPart);
  const Node* node = Find(Followed(dir));
  if (!node || !(node->Attributes & Attr::Directory)) return Err::PathNotFound;
  if (searchDenied_.count(Key(dir))) return Err::AccessDenied;
  if (namePart.empty()) return Err::FileNotFound;

  Search search;
  auto offer = [&](const Node& entry) {
    // An unmarked link is judged and listed by its target's attributes, and left out if the target
    // is missing. A marked link is offered as itself.
    const Node* target = IsUnmarkedLink(entry) ? Find(Followed(entry.LinkTarget)) : &entry;
    if (target == nullptr) return;
    const std::uint32_t attributes = IsUnmarkedLink(entry) ? target->Attributes : entry.Attributes;
    if (WildcardMatch(namePart, entry.Name) && AttributesPass(attributes, attrMask)) {
      // A second hard-linked name takes its times from the first name's node, as its own copy may
      // be out of date.
      const Node& file = target->SameAs.empty() ? *target : nodes_.at(target->SameAs);
      search.Entries.push_back({entry.Name, attributes, file.Times, entry.ReparseTag, entry.NoShortName});
    }
  };
  // A root has no "." and ".." entries; elsewhere they come first and must pass the pattern and
  // attribute mask like the rest.
  if (dir.size() > 3) {
    for (const char* name : {".", ".."}) offer(Node{name, Attr::Directory, {}, {}, 0, {}, false, {}});
  }
  for (const std::string& child : node->Children) offer(nodes_.at(child));
  if (search.Entries.empty()) return Err::FileNotFound;
  rec.Handle = nextSearch_++;
  rec.Open = true;
  return Deliver(searches_[rec.Handle] = std::move(search), rec);
}

// At the end of the list the record keeps the last entry's values; only the return code tells that
// there was no further one.
int MemoryFileServices::Deliver(Search& search, TSearchRec& rec) {
  if (search.Next >= search.Entries.size()) return Err::NoMoreFiles;
  const Search::Entry& entry = search.Entries[search.Next];
  rec.Name = entry.Name;
  rec.Attr = entry.Attributes;
  rec.CreationTime = entry.Times.Creation;
  rec.LastAccessTime = entry.Times.LastAccess;
  rec.LastWriteTime = entry.Times.LastWrite;
  rec.ReparsePoint = (entry.Attributes & Attr::ReparsePoint) != 0;
  rec.ReparseTag = entry.ReparseTag;
  rec.NoShortName = entry.NoShortName;
  ++search.Next;
  return 0;
}

int MemoryFileServices::NextDirEntry(TSearchRec& rec) {
  const auto it = searches_.find(rec.Handle);
  if (!rec.Open || it == searches_.end()) return Err::InvalidHandle;
  return Deliver(it->second, rec);
}

// Can follow a failed start or be repeated, since only an open record gives up a search.
void MemoryFileServices::EndDirSearch(TSearchRec& rec) {
  if (rec.Open) searches_.erase(rec.Handle);
  rec.Open = false;
}

// Opens an entry for changing its times and returns a handle, or a negated error code. The attempt
// is counted even if it fails.
HFile MemoryFileServices::OpenForUpdate(const std::string& path) {
  ++UpdateOpens;
  // Links on the way are followed, one at the end is opened as itself.
  const std::string given = FullPath(path);
  std::string full = given;
  if (given.size() > 3) {
    full = Followed(Parent(given));
    if (full.back() != '\\') full += '\\';
    full += LeafName(given);
  }
  const Node* node = Find(full);
  // An unmarked link is the exception to opening the last entry as itself. The path is replaced
  // too, so the handle later reports the target's location.
  if (node && IsUnmarkedLink(*node)) node = Find(full = Followed(full));
  if (!node) return -Err::FileNotFound;
  // The platform ignores the read-only attribute of a directory.
  if ((node->Attributes & (Attr::Directory | Attr::ReadOnly)) == Attr::ReadOnly) return -Err::AccessDenied;
  const std::string key = FileKey(Key(full));
  // Both keys are checked, so a file held under its first name is also refused when opened through
  // a second one.
  if (heldElsewhere_.count(Key(full)) || heldElsewhere_.count(key)) return -Err::SharingViolation;
  // Refuses a file that already has a handle here, including one from OpenForContents, so that
  // handle must be closed first.
  for (const auto& [handle, openKey] : handles_) {
    if (openKey == key) return -Err::SharingViolation;
  }
  handles_[nextHandle_] = key;
  openedAt_[nextHandle_] = full;
  return nextHandle_++;
}

// Names of one file opened for update give the same identity, because such a handle holds the key
// of the first name. A file with one added hard link counts two links.
std::optional<FileIdentity> MemoryFileServices::IdentityOf(HFile handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return std::nullopt;
  // Counted over the whole tree only where there can be more than one.
  std::uint32_t links = 1;
  if (hasSecondNames_) {
    links = 0;
    for (const auto& [key, node] : nodes_) links += FileKey(key) == it->second;
  }
  return FileIdentity{1, std::hash<std::string>{}(it->second), nodes_.at(it->second).Attributes, links};
}

void MemoryFileServices::CloseFileHandle(HFile handle) {
  handles_.erase(handle);
  openedAt_.erase(handle);
  accessKept_.erase(handle);
}

// Unlike OpenForUpdate, follows a link at the end of the path and does not look for handles
// already open here, so one file can be opened for reading several times.
HFile MemoryFileServices::OpenForContents(const std::string& path) {
  ++ContentOpens;
  const std::string full = Followed(FullPath(path));
  const Node* node = Find(full);
  if (!node) return -Err::FileNotFound;
  if (node->Attributes & (Attr::Directory | Attr::ReadOnly)) return -Err::AccessDenied;
  // Others may share it; only a holder that shares nothing keeps it closed.
  if (heldElsewhere_.count(Key(full))) return -Err::SharingViolation;
  handles_[nextHandle_] = Key(full);
  openedAt_[nextHandle_] = full;
  return nextHandle_++;
}

std::int64_t MemoryFileServices::ReadAt(HFile handle, std::uint64_t offset, void* buffer, std::size_t size) {
  ++Reads;
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return -1;
  // Each read moves the access time, even one past the end, unless KeepsAccessTime is on and
  // SetFileTime was given KeepAccessTime for this handle.
  if (!KeepsAccessTime || !accessKept_.count(handle)) nodes_[it->second].Times.LastAccess = ReadAccessTime;
  const std::vector<std::uint8_t>& contents = contents_[it->second];
  if (offset >= contents.size()) return 0;
  // The subtraction cannot wrap, as offsets at or past the end have returned already. With 10
  // bytes stored, asking for 4 at offset 8 gives 2.
  const std::size_t count = std::min<std::uint64_t>(size, contents.size() - offset);
  std::copy_n(contents.begin() + static_cast<std::ptrdiff_t>(offset), count, static_cast<std::uint8_t*>(buffer));
  return static_cast<std::int64_t>(count);
}

// Links are not followed here, whereas OpenForContents looks under the resolved path. The bytes
// therefore have to be set at the file's own path; a file without any reads as empty.
void MemoryFileServices::SetContents(const std::string& path, std::vector<std::uint8_t> bytes) {
  contents_[Key(FullPath(path))] = std::move(bytes);
}

// Describes one entry as a search would list it: links on the way are followed, and one at the end
// is shown as itself unless it is unmarked. A root has no entry.
std::optional<TSearchRec> MemoryFileServices::EntryOf(const std::string& path) {
  const std::string given = FullPath(path);
  if (given.size() <= 3) return std::nullopt;
  std::string full = Followed(Parent(given));
  if (full.back() != '\\') full += '\\';
  const Node* node = Find(full + LeafName(given));
  if (!node) return std::nullopt;
  const Node* shown = IsUnmarkedLink(*node) ? Find(Followed(node->LinkTarget)) : node;
  if (!shown) return std::nullopt;
  TSearchRec rec;
  rec.Name = node->Name;
  rec.Attr = shown->Attributes;
  rec.ReparsePoint = (shown->Attributes & Attr::ReparsePoint) != 0;
  rec.ReparseTag = node->ReparseTag;
  rec.CreationTime = shown->Times.Creation;
  rec.LastAccessTime = shown->Times.LastAccess;
  rec.LastWriteTime = shown->Times.LastWrite;
  rec.NoShortName = node->NoShortName;
  return rec;
}

std::string MemoryFileServices::VolumeRootOf(const std::string& path) {
  return FullPath(path).substr(0, 3);
}

std::string MemoryFileServices::UpperCaseName(std::string_view name) const { return UnicodeUpperCase(name); }

std::string MemoryFileServices::FileSystemNameOf(const std::string& path) {
  ++FileSystemQueries;
  const std::string full = FullPath(path);
  const auto it = FileSystemNames.find(static_cast<char>(std::toupper(static_cast<unsigned char>(full[0]))));
  return it == FileSystemNames.end() ? std::string() : it->second;
}

// The high word holds the date as 7 bits of years since 1980, 4 of month and 5 of day; the low
// word holds 5 bits of hour, 6 of minute and 5 of seconds halved. 0x4F0E598F is 2019-08-14
// 11:12:30, which with UtcOffsetMinutes at 120 becomes 09:12:30 UTC. A date no calendar has gives
// a zero time.
FILETIME MemoryFileServices::DosToFileTime(std::uint32_t dosFileDate) const {
  const unsigned date = dosFileDate >> 16, time = dosFileDate & 0xFFFF;
  if (!calendar::IsValidDate(1980 + static_cast<int>(date >> 9), (date >> 5) & 15, date & 31)) return {};
  const std::int64_t days = calendar::DayNumber(1980 + static_cast<int>(date >> 9), (date >> 5) & 15, date & 31);
  const std::int64_t seconds = days * 86400 + (time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2 -
                               UtcOffsetMinutes * 60;
  // FILETIME counts steps of 100 nanoseconds, ten million a second, split into a low and a high
  // half of 32 bits.
  const auto ticks = static_cast<std::uint64_t>(seconds) * 10000000u;
  return FILETIME{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
}

int MemoryFileServices::SetWriteTimeFromDos(HFile handle, std::uint32_t dosFileDate) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return Err::InvalidHandle;
  const unsigned date = dosFileDate >> 16;
  if (((date >> 5) & 15) < 1 || ((date >> 5) & 15) > 12 || (date & 31) == 0) return Err::InvalidParameter;
  if (setTimeRefused_.count(it->second)) return Err::AccessDenied;
  if (BeforeSetTime) BeforeSetTime(it->second);
  // A drive listed here reports success but leaves the time unchanged, so a caller finds out only
  // by reading it back.
  if (IgnoringDrives.count(it->second[0]) != 0) return 0;
  nodes_[it->second].Times.LastWrite = AsKept(it->second, DosToFileTime(dosFileDate), &TimeSteps::LastWrite);
  return 0;
}

bool MemoryFileServices::GetFileTime(HFile handle, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  ++TimeQueries;
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return false;
  const FileTimes& times = nodes_[it->second].Times;
  if (creation) *creation = times.Creation;
  if (lastAccess) *lastAccess = times.LastAccess;
  if (lastWrite) *lastWrite = times.LastWrite;
  return true;
}

// A null pointer leaves that time alone. A refused file fails before the hook runs, so
// BeforeSetTime sees only calls that get past the refusal.
bool MemoryFileServices::SetFileTime(HFile handle, const FILETIME* creation, const FILETIME* lastAccess,
                                     const FILETIME* lastWrite) {
  ++TimeSets;
  const auto it = handles_.find(handle);
  if (it == handles_.end() || setTimeRefused_.count(it->second)) return false;
  if (BeforeSetTime) BeforeSetTime(it->second);
  FileTimes& times = nodes_[it->second].Times;
  // All bits set: the platform keeps the time as it is for the handle's own reads.
  if (lastAccess && *lastAccess == KeepAccessTime) {
    accessKept_.insert(handle);
    // Cleared so that the marker is not stored as a time, and so that the check for ignoring
    // drives below still sees a call that sets only the write time.
    lastAccess = nullptr;
  }
  // Such a drive ignores only calls that set neither creation nor access time. If one of them is
  // given, the write time passed along is stored as well.
  if (IgnoringDrives.count(it->second[0]) != 0 && creation == nullptr && lastAccess == nullptr) return true;
  if (creation) times.Creation = AsKept(it->second, *creation, &TimeSteps::Creation);
  if (lastAccess) times.LastAccess = AsKept(it->second, *lastAccess, &TimeSteps::LastAccess);
  if (lastWrite) times.LastWrite = AsKept(it->second, *lastWrite, &TimeSteps::LastWrite);
  return true;
}

// Gives the time as the drive's file system would keep it, with the member pointer choosing the
// step for creation, access or write time. A drive without an entry in StoresAs keeps the exact
// time.
FILETIME MemoryFileServices::AsKept(const std::string& key, const FILETIME& time, std::uint64_t TimeSteps::*step) const {
  const auto kept = StoresAs.find(key[0]);
  return kept == StoresAs.end() ? time : *ExpectedStored(time, StepsOf(kept->second).*step);
}

// Drive 0 means the current one, and from 1 on they count from A, so 3 is C. An unknown drive
// gives -1.
std::int32_t MemoryFileServices::DriveTotalSize(int drive) {
  const char letter = drive == 0 ? currentDir_[0] : static_cast<char>('A' + drive - 1);
  const auto it = drives_.find(letter);
  return it == drives_.end() ? -1 : it->second.TotalSize;
}

// The root needs its colon and backslash: "C:" alone is answered like a drive that does not exist.
std::uint32_t MemoryFileServices::GetDriveType(const std::string& root) {
  if (root.size() < 3 || root[1] != ':' || root[2] != '\\') return DriveType::NoRootDir;
  const auto it = drives_.find(Upper(root[0]));
  return it == drives_.end() ? DriveType::NoRootDir : it->second.Type;
}

// Returns the mode that was set before, so a caller can put it back afterwards.
std::uint32_t MemoryFileServices::SetErrorMode(std::uint32_t mode) {
  const std::uint32_t before = ErrorMode;
  ErrorMode = mode;
  return before;
}

}  // namespace chronoset::fakes

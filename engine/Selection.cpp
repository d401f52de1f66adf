#include "Selection.h"

#include <algorithm>
#include <unordered_set>

namespace chronoset {

namespace {

// The search's own marks, after the platform has read a pattern's `?`, `*` and `.`.
enum : char32_t { AnyRun = U'*', DosStar = 0x110000, DosQm, DosDot };

std::u32string CodePoints(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    char32_t code = length == 1 ? c : c & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < text.size(); ++k) code = (code << 6) | (text[i + k] & 0x3F);
    out += code;
    i += length;
  }
  return out;
}

// The upper case a file system compares names in, for the scripts names are mostly written in.
char32_t Folded(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  if (c < 0x80) return c;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) || (c >= 0x430 && c <= 0x44F)) {
    return c - 32;
  }
  if (c == 0xFF) return 0x178;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    // Latin Extended-A pairs capitals and small letters, the capital first; the block's middle
    // run (0x139-0x148) and its end (0x179-0x17E) put the small letter on the even place.
    const bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    return (c % 2 == 0) == shifted ? c - 1 : c;
  }
  return c;
}

// A pattern as the platform's search reads it: `?` one character or none before a dot or at
// the end, `*` before a dot up to the last dot, a dot before a wildcard or at the end also the
// end of a name without one.
std::u32string Expression(std::string_view pattern) {
  std::u32string p = CodePoints(pattern);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char32_t next = i + 1 < p.size() ? p[i + 1] : 0;
    if (p[i] == U'?') {
      p[i] = DosQm;
    } else if (p[i] == U'*' && next == U'.') {
      p[i] = DosStar;
    } else if (p[i] == U'.' && (next == 0 || next == U'?' || next == U'*')) {
      p[i] = DosDot;
    } else {
      p[i] = Folded(p[i]);
    }
  }
  return p;
}

bool Matches(const std::u32string& e, std::size_t ei, const std::u32string& n, std::size_t ni, std::size_t lastDot) {
  while (ei < e.size()) {
    const char32_t c = e[ei];
    if (c == AnyRun || c == DosStar) {
      // A DOS star stops short of the name's last dot.
      const std::size_t limit = c == DosStar && lastDot != std::u32string::npos && lastDot >= ni ? lastDot : n.size();
      for (std::size_t k = ni; k <= limit; ++k) {
        if (Matches(e, ei + 1, n, k, lastDot)) return true;
      }
      return false;
    }
    if (c == DosQm) {
      if (ni < n.size() && n[ni] != U'.') {
        ++ni;
      }
      ++ei;
      continue;
    }
    if (c == DosDot) {
      if (ni == n.size()) {
        ++ei;
        continue;
      }
      if (n[ni] != U'.') return false;
      ++ni;
      ++ei;
      continue;
    }
    if (ni == n.size() || Folded(n[ni]) != c) return false;
    ++ni;
    ++ei;
  }
  return ni == n.size();
}

std::int64_t TicksOf(const FILETIME& time) {
  return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
}

}  // namespace

bool NameMatches(std::string_view pattern, std::string_view name) {
  const std::u32string n = CodePoints(name);
  return Matches(Expression(pattern), 0, n, 0, n.rfind(U'.'));
}

bool EntryMatches(std::string_view pattern, const TSearchRec& entry) {
  return NameMatches(pattern, entry.Name) || (!entry.ShortName.empty() && NameMatches(pattern, entry.ShortName));
}

NewestTime NewestInside(FileServices& files, const std::string& directory) {
  std::string pattern = directory;
  if (pattern.empty() || pattern.back() != '\\') pattern += '\\';
  pattern += '*';
  TSearchRec rec;
  NewestTime newest;
  constexpr std::uint32_t everything = Attr::ReadOnly | Attr::Hidden | Attr::SysFile | Attr::Archive | Attr::Directory;
  LinkCheck links(files);
  int code = files.StartDirSearch(pattern, everything, rec);
  while (code == 0) {
    // What a link leads to is elsewhere; its own time says nothing of this directory. Only an
    // entry that would be the newest is asked where it leads.
    if (rec.Name != "." && rec.Name != ".." && !IsLink(rec) &&
        (!newest.Time || TicksOf(rec.LastWriteTime) > TicksOf(*newest.Time)) && !links.LeadsElsewhere(directory, rec.Name)) {
      newest.Time = rec.LastWriteTime;
    }
    code = files.NextDirEntry(rec);
  }
  files.EndDirSearch(rec);
  if (!files.IsNoMatch(code)) {
    newest.Time.reset();
    newest.Code = code;
  } else if (!newest.Time) {
    newest.Code = NothingInside;
  }
  return newest;
}

bool Selection::InBounds(const TSearchRec& entry) const {
  const std::int64_t written = TicksOf(entry.LastWriteTime);
  return (!Before || written < *Before) && (!NotBefore || written >= *NotBefore);
}

bool Selection::Enters(const TSearchRec& directory) const {
  return std::none_of(ExcludedDirectories.begin(), ExcludedDirectories.end(),
                      [&](const std::string& pattern) { return EntryMatches(pattern, directory); });
}

void Selection::KeepTakenFiles(std::vector<TSearchRec>& files) const {
  if (ExcludedFiles.empty() && !Before && !NotBefore) return;
  std::erase_if(files, [this](const TSearchRec& file) {
    return !InBounds(file) || std::any_of(ExcludedFiles.begin(), ExcludedFiles.end(), [&](const std::string& pattern) {
             return EntryMatches(pattern, file);
           });
  });
}

void Selection::MergeListing(std::vector<TSearchRec>& into, std::vector<TSearchRec>& more) {
  // One file has one name in one directory: the listings deliver it alike.
  // The set's views point into `into`, which must not move while they are used.
  into.reserve(into.size() + more.size());
  std::unordered_set<std::string_view> held;
  held.reserve(into.size());
  for (const TSearchRec& entry : into) held.insert(entry.Name);
  for (TSearchRec& entry : more) {
    if (!held.contains(entry.Name)) into.push_back(std::move(entry));
  }
}

void Selection::Reset() { directories_.assign(2, Directory{}); }

void Selection::FoundDirectory(std::int32_t entry, std::int32_t parent, const TSearchRec& listed) {
  // Only a run that sets directories needs what their listings said.
  if (!TakesDirectories()) return;
  if (directories_.size() <= static_cast<std::size_t>(entry)) directories_.resize(entry + 1);
  Directory& d = directories_[entry];
  d.Parent = parent;
  d.Attr = listed.Attr;
  d.ReparseTag = listed.ReparseTag;
  d.ReparsePoint = listed.ReparsePoint;
  d.CreationTime = listed.CreationTime;
  d.LastAccessTime = listed.LastAccessTime;
  d.LastWriteTime = listed.LastWriteTime;
  d.ShortName = listed.ShortName;
  d.Known = true;
}

std::optional<TSearchRec> Selection::TargetDirectory(std::int32_t entry, const std::string& path) const {
  const Directory& d = directories_[entry];
  if (!d.Known) return std::nullopt;
  TSearchRec rec;
  rec.Name = path.substr(path.find_last_of("\\:") + 1);
  rec.ShortName = d.ShortName;
  rec.Attr = d.Attr;
  rec.ReparseTag = d.ReparseTag;
  rec.ReparsePoint = d.ReparsePoint;
  rec.CreationTime = d.CreationTime;
  rec.LastAccessTime = d.LastAccessTime;
  rec.LastWriteTime = d.LastWriteTime;
  if (!EntryMatches(*DirectoryPattern, rec) || !Enters(rec) || !InBounds(rec)) return std::nullopt;
  return rec;
}

}  // namespace chronoset

#include "Selection.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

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

// A pattern as the platform's search reads it: `?` one character or none before a dot or at
// the end, `*` before a dot up to the last dot, a dot before a wildcard or at the end also the
// end of a name without one.
std::u32string Expression(std::u32string p) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char32_t next = i + 1 < p.size() ? p[i + 1] : 0;
    if (p[i] == U'?') {
      p[i] = DosQm;
    } else if (p[i] == U'*' && next == U'.') {
      p[i] = DosStar;
    } else if (p[i] == U'.' && (next == 0 || next == U'?' || next == U'*')) {
      p[i] = DosDot;
    }
  }
  return p;
}

// Only a star chooses how much it takes, so the pattern is read once, step by step, keeping
// every place in the name the steps so far can end at: time linear in name times pattern.
// Going back to the last star alone would not do: a DOS star stops at the last dot or not
// depending on where it began.
bool Matches(const std::u32string& e, const std::u32string& n) {
  const std::size_t lastDot = n.rfind(U'.');
  std::vector<char> at(n.size() + 1, 0), next(n.size() + 1, 0);
  at[0] = 1;
  for (const char32_t c : e) {
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    if (c == AnyRun || c == DosStar) {
      // A DOS star begun ahead of the name's last dot stops there.
      bool reached = false;
      for (std::size_t k = 0; k <= n.size(); ++k) {
        if (c == DosStar && lastDot != std::u32string::npos && k == lastDot + 1) reached = false;
        reached = reached || at[k] != 0;
        next[k] = reached;
        any = any || reached;
      }
    } else {
      for (std::size_t k = 0; k <= n.size(); ++k) {
        if (at[k] == 0) continue;
        std::size_t to = k;
        if (c == DosQm) {
          if (k < n.size() && n[k] != U'.') ++to;
        } else if (c == DosDot) {
          if (k < n.size()) {
            if (n[k] != U'.') continue;
            ++to;
          }
        } else {
          if (k == n.size() || n[k] != c) continue;
          ++to;
        }
        next[to] = 1;
        any = true;
      }
    }
    if (!any) return false;
    at.swap(next);
  }
  return at[n.size()] != 0;
}

}  // namespace

NamePattern::NamePattern(std::string_view pattern, const FileServices& files)
    : expression_(Expression(CodePoints(files.UpperCaseName(pattern)))), files_(&files) {}

bool NamePattern::Matches(std::string_view name) const {
  return chronoset::Matches(expression_, CodePoints(files_->UpperCaseName(name)));
}

bool NamePattern::Matches(const TSearchRec& entry) const {
  return Matches(entry.Name) || (!entry.ShortName.empty() && Matches(entry.ShortName));
}

NewestTime NewestInside(FileServices& files, const std::string& directory,
                        const std::function<bool(const std::string& path)>& passOver) {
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
        (!newest.Time || TicksOf(rec.LastWriteTime) > TicksOf(*newest.Time)) && !links.LeadsElsewhere(directory, rec.Name) &&
        !(passOver && passOver(pattern.substr(0, pattern.size() - 1) + rec.Name))) {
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
  return std::none_of(excludedDirectories_.begin(), excludedDirectories_.end(),
                      [&](const NamePattern& pattern) { return pattern.Matches(directory); });
}

void Selection::KeepTakenFiles(std::vector<TSearchRec>& files) const {
  if (excludedFiles_.empty() && !Before && !NotBefore) return;
  std::erase_if(files, [this](const TSearchRec& file) {
    return !InBounds(file) || std::any_of(excludedFiles_.begin(), excludedFiles_.end(), [&](const NamePattern& pattern) {
             return pattern.Matches(file);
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

void Selection::Reset(const FileServices& files) {
  const auto read = [&files](const std::vector<std::string>& patterns) {
    std::vector<NamePattern> read;
    for (const std::string& pattern : patterns) read.emplace_back(pattern, files);
    return read;
  };
  excludedFiles_ = read(ExcludedFiles);
  excludedDirectories_ = read(ExcludedDirectories);
  directoryPattern_.reset();
  if (DirectoryPattern) directoryPattern_.emplace(*DirectoryPattern, files);
  directories_.assign(2, Directory{});
}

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
  if (!directoryPattern_ || !directoryPattern_->Matches(rec) || !Enters(rec) || !InBounds(rec)) return std::nullopt;
  return rec;
}

}  // namespace chronoset

#include "OtherTree.h"

#include <algorithm>

namespace chronoset {

namespace {

// A counterpart's refusal names this many of them.
constexpr std::size_t NamedCandidates = 3;

struct PathParts {
  std::size_t NameStart, StemLength;
};

PathParts PartsOf(std::string_view relative) {
  const std::size_t slash = relative.rfind('\\');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = relative.rfind('.');
  // A name that begins with its only dot (".profile") has no extension.
  return {nameStart, dot != std::string_view::npos && dot > nameStart ? dot : relative.size()};
}

}  // namespace

std::string OtherTree::Upper(std::string_view text) const {
  if (upperCase_) return upperCase_(text);
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return upper;
}

void OtherTree::Add(std::string_view relative, bool directory, const CounterpartTimes& times) {
  const std::string key = Upper(relative);
  const PathParts parts = PartsOf(key);
  const auto offset = static_cast<std::uint32_t>(text_.size());
  text_.append(relative);
  // Where upper case changes nothing, the listed path is its own key.
  const bool same = key == relative;
  const auto keyOffset = same ? offset : static_cast<std::uint32_t>(text_.size());
  if (!same) text_.append(key);
  entries_.push_back(Entry{offset, static_cast<std::uint32_t>(relative.size()), keyOffset,
                           static_cast<std::uint32_t>(key.size()), static_cast<std::uint32_t>(parts.NameStart),
                           static_cast<std::uint32_t>(parts.StemLength), directory, times});
}

std::string_view OtherTree::PathOf(const Entry& entry) const {
  return std::string_view(text_.data() + entry.Offset, entry.Length);
}

std::string_view OtherTree::KeyOf(const Entry& entry, Key key) const {
  const std::string_view path(text_.data() + entry.KeyOffset, entry.KeyLength);
  switch (key) {
    case Key::Path: return path;
    case Key::Stem: return path.substr(0, entry.StemLength);
    case Key::Name: return path.substr(entry.NameStart);
  }
  return path;
}

void OtherTree::Seal() {
  text_.shrink_to_fit();
  entries_.shrink_to_fit();
  const auto sorted = [this](Key key) {
    std::vector<std::uint32_t> index(entries_.size());
    for (std::uint32_t i = 0; i < index.size(); ++i) index[i] = i;
    std::sort(index.begin(), index.end(), [this, key](std::uint32_t a, std::uint32_t b) {
      return KeyOf(entries_[a], key) < KeyOf(entries_[b], key);
    });
    return index;
  };
  byPath_ = sorted(Key::Path);
  byStem_ = sorted(Key::Stem);
  byName_ = sorted(Key::Name);
}

std::size_t OtherTree::Bytes() const {
  return text_.capacity() + entries_.capacity() * sizeof(Entry) +
         (byPath_.capacity() + byStem_.capacity() + byName_.capacity()) * sizeof(std::uint32_t);
}

std::vector<std::uint32_t> OtherTree::Candidates(const std::vector<std::uint32_t>& index, Key key,
                                                 std::string_view value, bool directory) const {
  const auto first = std::lower_bound(index.begin(), index.end(), value, [&](std::uint32_t i, std::string_view v) {
    return KeyOf(entries_[i], key) < v;
  });
  std::vector<std::uint32_t> found;
  for (auto it = first; it != index.end() && KeyOf(entries_[*it], key) == value; ++it) {
    if (entries_[*it].Directory == directory) found.push_back(*it);
  }
  return found;
}

CounterpartMatch OtherTree::Match(std::string_view listed, bool directory) const {
  const std::string key = Upper(listed);
  const std::string_view relative = key;
  const PathParts parts = PartsOf(relative);
  const struct {
    const std::vector<std::uint32_t>& Index;
    Key By;
    std::string_view Value;
    MatchedBy How;
  } rules[] = {
      {byPath_, Key::Path, relative, MatchedBy::SamePath},
      {byStem_, Key::Stem, relative.substr(0, parts.StemLength), MatchedBy::OtherExtension},
      {byName_, Key::Name, relative.substr(parts.NameStart), MatchedBy::SameName},
  };
  for (const auto& rule : rules) {
    std::vector<std::uint32_t> found = Candidates(rule.Index, rule.By, rule.Value, directory);
    if (found.empty()) continue;
    CounterpartMatch match;
    match.How = rule.How;
    if (found.size() == 1) {
      match.Times = entries_[found[0]].Times;
      match.Text = PathOf(entries_[found[0]]);
      return match;
    }
    // Several are as good as none: the entry keeps its times rather than take a guess's.
    std::sort(found.begin(), found.end(), [this](std::uint32_t a, std::uint32_t b) {
      return KeyOf(entries_[a], Key::Path) < KeyOf(entries_[b], Key::Path);
    });
    match.Text = std::to_string(found.size()) + " counterparts: ";
    for (std::size_t i = 0; i < found.size() && i < NamedCandidates; ++i) {
      match.Text += (i > 0 ? ", " : "") + std::string(PathOf(entries_[found[i]]));
    }
    if (found.size() > NamedCandidates) match.Text += ", ...";
    return match;
  }
  return {std::nullopt, MatchedBy::SamePath, "no counterpart"};
}

std::optional<TreeListingFailure> ListOtherTree(FileServices& files, const std::string& root, OtherTree& tree) {
  const std::string base = root.ends_with('\\') ? root : root + '\\';
  if (const std::optional<TSearchRec> self = files.EntryOf(root); self && (self->Attr & Attr::Directory) != 0) {
    tree.Add(".", true, {self->CreationTime, self->LastAccessTime, self->LastWriteTime});
  }
  constexpr std::uint32_t everything = Attr::ReadOnly | Attr::Hidden | Attr::SysFile | Attr::Archive | Attr::Directory;
  std::vector<std::string> pending{""};
  TSearchRec rec;
  while (!pending.empty()) {
    const std::string directory = std::move(pending.back());
    pending.pop_back();
    const std::string prefix = directory.empty() ? "" : directory + '\\';
    int code = files.StartDirSearch(base + prefix + '*', everything, rec);
    while (code == 0) {
      // What a link leads to is not this tree's.
      if (rec.Name != "." && rec.Name != ".." && !IsLink(rec)) {
        const bool isDirectory = (rec.Attr & Attr::Directory) != 0;
        tree.Add(prefix + rec.Name, isDirectory, {rec.CreationTime, rec.LastAccessTime, rec.LastWriteTime});
        if (isDirectory) pending.push_back(prefix + rec.Name);
      }
      code = files.NextDirEntry(rec);
    }
    files.EndDirSearch(rec);
    if (!files.IsNoMatch(code)) return TreeListingFailure{base + directory, code};
  }
  tree.Seal();
  return std::nullopt;
}

}  // namespace chronoset

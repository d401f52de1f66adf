#include "console/CounterpartSource.h"

#include "engine/TimeRecord.h"

namespace chronoset::console {

namespace {

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::string WithoutTrailingBackslash(std::string path) {
  // A drive's root keeps its own ("S:\").
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

std::optional<std::string> ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('\\');
  if (slash == std::string::npos || slash + 1 == path.size()) return std::nullopt;
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);
  if (slash < 2) return std::nullopt;
  return path.substr(0, slash);
}

// `inner` is `outer` or lies below it, by its name or by the directory it leads to.
bool Within(FileServices& files, const std::string& inner, const std::string& outer) {
  const std::optional<DirectoryId> outerId = files.DirectoryIdOf(outer);
  for (std::optional<std::string> at = inner; at; at = ParentOf(*at)) {
    if (SameText(*at, outer)) return true;
    if (outerId && files.DirectoryIdOf(*at) == outerId) return true;
  }
  return false;
}

// The full path of a directory as the platform resolves it; the current directory is put back.
std::variant<std::string, int> FullPathOf(FileServices& files, const std::string& path) {
  const std::string current = files.ReadCurrentDir();
  if (current.empty()) return UnknownError;
  files.TakeIoResult();
  files.ChangeCurrentDir(path);
  if (const int code = files.TakeIoResult(); code != 0) return code;
  std::string full = files.ReadCurrentDir();
  files.ChangeCurrentDir(current);
  if (const int code = files.TakeIoResult(); code != 0) {
    throw EInOutError(code, "the current directory cannot be entered again: " + current);
  }
  if (full.empty()) return UnknownError;
  return WithoutTrailingBackslash(std::move(full));
}

std::optional<FILETIME> Given(bool wanted, const FILETIME& time) {
  // A zero would tell the platform to keep the time.
  if (!wanted || time == FILETIME{}) return std::nullopt;
  return time;
}

}  // namespace

std::optional<std::string> RelativeTo(const std::string& runDirectory, const std::string& path) {
  const std::string root = WithoutTrailingBackslash(runDirectory);
  const std::string entry = WithoutTrailingBackslash(path);
  if (SameText(entry, root)) return ".";
  const std::string prefix = root.ends_with('\\') ? root : root + '\\';
  if (entry.size() <= prefix.size() || !SameText(std::string_view(entry).substr(0, prefix.size()), prefix)) {
    return std::nullopt;
  }
  return entry.substr(prefix.size());
}

SourcedTimes CounterpartSource::For(const std::string& runDirectory, const std::string& path,
                                    const TSearchRec& entry) const {
  const std::optional<std::string> relative = RelativeTo(runDirectory, path);
  if (!relative) return {{}, {}, "not below the run's directory"};
  const CounterpartMatch match = other_->Match(*relative, (entry.Attr & Attr::Directory) != 0);
  if (!match.Times) return {{}, {}, match.Text};
  SourcedTimes result;
  result.Times.LastWrite = Given(plan_.Write, match.Times->LastWrite);
  result.Times.Creation = Given(plan_.Creation, match.Times->Creation);
  result.Times.LastAccess = Given(plan_.Access, match.Times->LastAccess);
  if (!result.Times.LastWrite && !result.Times.Creation && !result.Times.LastAccess) {
    return {{}, {}, "its counterpart " + match.Text + " has none of the times asked for"};
  }
  switch (match.How) {
    case MatchedBy::SamePath: result.Source = "same path"; break;
    case MatchedBy::OtherExtension: result.Source = "same path, other extension: " + match.Text; break;
    case MatchedBy::SameName: result.Source = "same name: " + match.Text; break;
  }
  if (recorded_) result.Source = "recorded, " + result.Source;
  return result;
}

bool IsRecordPath(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('\\', dot) != std::string::npos) return false;
  const std::string_view extension = std::string_view(path).substr(dot);
  return SameText(extension, ".csv") || SameText(extension, ".jsonl");
}

std::variant<LoadedRecord, Refusal> LoadRecord(const std::string& path, const RecordFileReader& read,
                                               const std::function<std::string(int code)>& reasonText,
                                               const std::function<std::string(std::string_view)>& upperCase) {
  const std::string heading = "Invalid Record-Input !" + Named(path);
  const std::variant<std::string, int> text = read(path);
  if (const int* code = std::get_if<int>(&text)) return Refusal{{heading, reasonText(*code)}};
  const std::string& whole = std::get<std::string>(text);
  const bool csv = !SameText(std::string_view(path).substr(path.rfind('.')), ".jsonl");
  RecordReading reading = ReadTimeRecord(whole, csv ? RecordFormat::Csv : RecordFormat::JsonLines, upperCase);
  if (!reading.Entries) return Refusal{{heading, "Not a record of times: " + reading.Refused + "."}};
  LoadedRecord loaded{std::move(reading.Entries), {}};
  for (const std::string& passed : reading.PassedOver) {
    loaded.Notes.push_back("Note: " + path + " " + passed + "; passed over.");
  }
  return loaded;
}

std::variant<std::unique_ptr<OtherTree>, Refusal> LoadOtherTree(FileServices& files, const std::string& path,
                                                                const std::optional<std::string>& runDirectory,
                                                                const std::function<std::string(int code)>& reasonText) {
  const std::string heading = "Invalid Tree-Input !" + Named(path);
  const std::variant<std::string, int> other = FullPathOf(files, path);
  if (const int* code = std::get_if<int>(&other)) return Refusal{{heading, reasonText(*code)}};
  const std::string& otherRoot = std::get<std::string>(other);
  // Where the run's directory cannot be entered the run refuses it in its own words.
  const std::variant<std::string, int> run = FullPathOf(files, runDirectory.value_or("."));
  if (const std::string* runRoot = std::get_if<std::string>(&run)) {
    if (Within(files, *runRoot, otherRoot) || Within(files, otherRoot, *runRoot)) {
      return Refusal{{heading, "The other tree must neither hold the directory nor lie inside it: " + *runRoot}};
    }
  }
  auto tree = std::make_unique<OtherTree>([&files](std::string_view name) { return files.UpperCaseName(name); });
  if (const std::optional<TreeListingFailure> failed = ListOtherTree(files, otherRoot, *tree)) {
    return Refusal{{heading, failed->Directory + " cannot be listed: " + reasonText(failed->Code)}};
  }
  return tree;
}

}  // namespace chronoset::console

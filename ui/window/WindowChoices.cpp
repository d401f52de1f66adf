#include "ui/window/WindowChoices.h"

#include <algorithm>
#include <cstdio>

#include "console/CounterpartSource.h"

namespace chronoset::ui {

namespace {

bool ReadsOwnDate(TimeChoice time) {
  return time == TimeChoice::Name || time == TimeChoice::Taken || time == TimeChoice::Sidecar;
}

}  // namespace

bool ReadsNames(TimeChoice time, ThenChoice then) {
  return time == TimeChoice::Name ||
         (ReadsOwnDate(time) && (then == ThenChoice::Name || then == ThenChoice::TakenThenName));
}

bool ReadsTaken(TimeChoice time, ThenChoice then) {
  return time == TimeChoice::Taken ||
         (ReadsOwnDate(time) && (then == ThenChoice::Taken || then == ThenChoice::TakenThenName));
}

bool MovesSourceTime(TimeChoice time) {
  return ReadsOwnDate(time) || time == TimeChoice::Reference || time == TimeChoice::Tree ||
         time == TimeChoice::Record;
}

bool ReadsLocalTimes(TimeChoice time) { return time == TimeChoice::Typed || ReadsOwnDate(time); }

std::vector<std::string> SwitchItems(const WindowChoices& choices, bool listOnly) {
  std::vector<std::string> items;
  char text[40];
  switch (choices.Time) {
    case TimeChoice::Typed:
      std::snprintf(text, sizeof text, "/D:%04d-%02d-%02d", choices.Year, choices.Month, choices.Day);
      items.emplace_back(text);
      std::snprintf(text, sizeof text, "/T:%02d:%02d:%02d", choices.Hour, choices.Minute, choices.Second);
      items.emplace_back(text);
      break;
    case TimeChoice::Shift: items.push_back("/O:" + choices.Shift); break;
    case TimeChoice::Reference: items.push_back("/R:" + choices.SourcePath); break;
    case TimeChoice::Name:
    case TimeChoice::Taken:
    case TimeChoice::Sidecar: {
      static constexpr const char* Then[] = {"", ",taken", ",name", ",taken,name"};
      const char* first = choices.Time == TimeChoice::Name ? "name" : choices.Time == TimeChoice::Taken ? "taken" : "sidecar";
      std::string sources = std::string(first) + Then[static_cast<int>(choices.Then)];
      if (const std::size_t taken = sources.find("taken"); taken != std::string::npos && choices.MovieHeaderLocal) {
        sources.insert(taken + 5, ":local");
      }
      items.push_back("/F:" + sources);
      // A layout where no name is read would be refused for nothing.
      if (ReadsNames(choices.Time, choices.Then) && !choices.Layout.empty()) items.push_back("/P:" + choices.Layout);
      break;
    }
    case TimeChoice::Tree:
    case TimeChoice::Record: items.push_back("/M:" + choices.SourcePath); break;
    case TimeChoice::Inside: items.emplace_back("/I"); break;
  }
  if (MovesSourceTime(choices.Time) && !choices.SourceShift.empty()) items.push_back("/O:" + choices.SourceShift);
  if (ReadsLocalTimes(choices.Time) && choices.TodaysOffset) items.emplace_back("/Z");
  if (!choices.Since.empty()) items.push_back("/Y:" + choices.Since);
  if (!choices.Before.empty()) items.push_back("/B:" + choices.Before);
  // Newest inside takes directories by itself; only "both" says more.
  if (choices.Entries == EntryChoice::Both) items.emplace_back("/E:FD");
  else if (choices.Entries == EntryChoice::Folders && choices.Time != TimeChoice::Inside) items.emplace_back("/E:D");
  if (!choices.Patterns.empty() && choices.Patterns != "*.*") items.push_back("/W:" + choices.Patterns);
  if (!choices.Exclusions.empty()) items.push_back("/X:" + choices.Exclusions);
  if (choices.Subfolders) items.emplace_back("/S");
  if (choices.Creation) items.emplace_back("/C");
  if (choices.Access) items.emplace_back("/A");
  if (!choices.Write) items.emplace_back("/K");
  if (listOnly) items.emplace_back("/L");
  // An empty folder stays an item, which the console refuses, rather than the current directory.
  items.push_back(choices.Folder);
  return items;
}

std::string ChoiceProblem(const WindowChoices& choices) {
  if (choices.SourcePath.empty()) {
    if (choices.Time == TimeChoice::Reference) return "Choose the reference file.";
    if (choices.Time == TimeChoice::Tree) return "Choose the other tree.";
    if (choices.Time == TimeChoice::Record) return "Choose the saved record.";
  }
  const bool record = console::IsRecordPath(choices.SourcePath);
  if (choices.Time == TimeChoice::Tree && record) {
    return "A .csv or .jsonl file is read as a saved record, not as a tree: " + choices.SourcePath;
  }
  if (choices.Time == TimeChoice::Record && !record) {
    return "A saved record is a report, a .csv or .jsonl file: " + choices.SourcePath;
  }
  return {};
}

StartedOn ReadStart(const std::vector<std::string>& paths, const std::function<bool(const std::string&)>& isFile) {
  StartedOn start;
  if (paths.empty()) return start;
  if (paths.size() == 1 && !isFile(paths[0])) {
    start.Folder = paths[0];
    return start;
  }
  const auto refused = [](const std::string& why) { return StartedOn{{}, {}, why}; };
  for (const std::string& path : paths) {
    const std::size_t slash = path.find_last_of('\\');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!isFile(path)) {
      return refused(std::all_of(paths.begin(), paths.end(), [&](const std::string& p) { return !isFile(p); })
                         ? "Several folders are not one run: start it on one folder at a time (" + path + ")."
                         : "Files and folders together are not one run: start it on the files, or on one "
                           "folder (" + path + ").");
    }
    // A name is taken as a pattern: one that a pattern list would read otherwise is not taken.
    if (folder.empty() || name.empty() || name.find_first_of(";*?") != std::string::npos) {
      return refused("This name cannot be taken as a pattern: " + path);
    }
    if (!start.Folder.empty() && folder != start.Folder) {
      return refused("Files of several folders are not one run: start it on files of one folder (" + path + ").");
    }
    start.Folder = folder;
    start.Patterns += (start.Patterns.empty() ? "" : ";") + name;
  }
  // The root's own backslash.
  if (start.Folder.size() == 2 && start.Folder[1] == ':') start.Folder += '\\';
  return start;
}

std::string CommandText(const std::vector<std::string>& items) {
  std::string text = "CHRONCL";
  for (const std::string& item : items) {
    const bool quoted = item.empty() || item.find_first_of(" \t&|<>^()%!,;=") != std::string::npos;
    text += quoted ? " \"" + item + "\"" : " " + item;
  }
  return text;
}

}  // namespace chronoset::ui

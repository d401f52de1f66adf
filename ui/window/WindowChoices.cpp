#include "ui/window/WindowChoices.h"

#include <cstdio>

#include "console/CounterpartSource.h"

namespace chronoset::ui {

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
      items.push_back(std::string("/F:") + first + Then[static_cast<int>(choices.Then)]);
      // A layout where no name is read would be refused for nothing.
      const bool readsNames = choices.Time == TimeChoice::Name || choices.Then == ThenChoice::Name ||
                              choices.Then == ThenChoice::TakenThenName;
      if (readsNames && !choices.Layout.empty()) items.push_back("/P:" + choices.Layout);
      break;
    }
    case TimeChoice::Tree:
    case TimeChoice::Record: items.push_back("/M:" + choices.SourcePath); break;
    case TimeChoice::Inside: items.emplace_back("/I"); break;
  }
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
  for (const std::string& path : paths) {
    const std::size_t slash = path.find_last_of('\\');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A name is taken as a pattern: one that a pattern list would read otherwise is not taken.
    if (folder.empty() || name.empty() || !isFile(path) || name.find_first_of(";*?") != std::string::npos) {
      return {{}, {}, "Only one folder, or files of one folder, can be taken: " + path};
    }
    if (!start.Folder.empty() && folder != start.Folder) {
      return {{}, {}, "Only files of one folder can be taken together: " + path};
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

#include "ui/window/WindowChoices.h"

#include <algorithm>
#include <cstdint>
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

std::string ArgumentPath(std::string argument) {
  if (!argument.empty() && argument.back() == '"') argument.back() = '\\';
  return argument;
}

std::string HandedMessage(const std::vector<std::string>& paths) {
  std::string message;
  for (const std::string& path : paths) message += path + '\0';
  return message;
}

namespace {

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size() || (length == 2 && lead < 0xC2) || (length == 4 && lead > 0xF4)) {
      return false;
    }
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and beyond the last code point.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// Why `path` is not a full path of a drive or a share; empty where it is one.
std::string PathProblem(std::string_view path) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const bool drive = path.size() >= 3 && letter(path[0]) && path[1] == ':' && path[2] == '\\';
  const bool share = path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\';
  if (!drive && !share) return "not a full path";
  if (path.size() > 32767) return "too long";
  if (!IsUtf8(path)) return "not UTF-8";
  // No name holds these: a path that does is not one the shell gave.
  // A colon past the drive's would name a file's stream.
  if (path.find_first_of("\"*?<>|", 0) != std::string_view::npos || path.find(':', drive ? 2 : 0) != std::string_view::npos ||
      std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return "a character no name holds";
  }
  return {};
}

}  // namespace

std::vector<std::string> ReadHanded(std::string_view message, std::vector<std::string>& notTaken) {
  std::vector<std::string> paths;
  while (!message.empty()) {
    const std::size_t end = message.find('\0');
    // A path without its NUL was cut off on the way.
    const std::string_view path = message.substr(0, end);
    const std::string problem = end == std::string_view::npos ? "cut off" : PathProblem(path);
    std::string_view shown = IsUtf8(path) ? path : "?";
    if (shown.size() > 260) {
      std::size_t cut = 260;
      while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
      shown = shown.substr(0, cut);
    }
    if (!problem.empty()) {
      notTaken.push_back(std::string(shown) + " (" + problem + ")");
    } else if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
      paths.emplace_back(path);
    }
    if (end == std::string_view::npos) break;
    message.remove_prefix(end + 1);
  }
  return paths;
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

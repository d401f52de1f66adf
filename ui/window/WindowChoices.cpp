#include "ui/window/WindowChoices.h"

#include <cstdio>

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
    case TimeChoice::Name: items.emplace_back("/F:name"); break;
    case TimeChoice::Taken: items.emplace_back("/F:taken"); break;
    case TimeChoice::Inside: items.emplace_back("/I"); break;
  }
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

std::string CommandText(const std::vector<std::string>& items) {
  std::string text = "CHRONCL";
  for (const std::string& item : items) {
    const bool quoted = item.empty() || item.find_first_of(" \t&|<>^()%!,;=") != std::string::npos;
    text += quoted ? " \"" + item + "\"" : " " + item;
  }
  return text;
}

}  // namespace chronoset::ui

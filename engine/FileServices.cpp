#include "FileServices.h"

#include <vector>

namespace chronoset {

void FileServices::ChangeCurrentDirChecked(const std::string& path) {
  const int code = SetCurrentDir(path);
  // Comes before the throw, so that a failure left pending by an earlier unchecked change is
  // dropped whether this one succeeds or not.
  TakeIoResult();
  if (code != 0) throw EInOutError(code, InOutErrorText(code));
}

std::string FileServices::InOutErrorText(int code) const { return InOutErrorText32(code); }

std::string FileServices::UpperCaseName(std::string_view name) const {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::uint32_t FileServices::GetDriveTypeByNumber(int drive) {
  // Keeps the letter computed below within A to Z: 0 asks for "A:\", 25 for "Z:\".
  if (drive < 0 || drive > 25) return DriveType::Unknown;
  // CD-ROMs came through the network redirector; RAM disks looked fixed.
  switch (GetDriveType(std::string{static_cast<char>('A' + drive), ':', '\\'})) {
    case DriveType::Removable: return DriveType::Removable;
    case DriveType::Fixed:
    case DriveType::RamDisk: return DriveType::Fixed;
    case DriveType::Remote:
    case DriveType::CdRom: return DriveType::Remote;
    default: return DriveType::Unknown;
  }
}

bool LinkCheck::LeadsElsewhere(const std::string& directory, const std::string& name, HFile handle) {
  return Differs(directory, name, files_.FinalPathOfHandle(handle));
}

bool LinkCheck::LeadsElsewhere(const std::string& directory, const std::string& name) {
  std::string path = directory;
  if (!path.empty() && path.back() != '\\') path += '\\';
  return Differs(directory, name, files_.FinalPathOf(path + name));
}

bool LinkCheck::Differs(const std::string& directory, const std::string& name, const std::string& leads) {
  if (directory != directory_) {
    directory_ = directory;
    directoryLeads_ = files_.FinalPathOf(directory);
    if (!directoryLeads_.empty() && directoryLeads_.back() != '\\') directoryLeads_ += '\\';
  }
  if (directoryLeads_.empty()) return false;
  // An entry of a directory the platform can name leads where it names nothing: elsewhere.
  return leads.size() != directoryLeads_.size() + name.size() || !leads.starts_with(directoryLeads_) ||
         !leads.ends_with(name);
}

std::string InOutErrorText32(int code) {
  switch (code) {
    case 2: return "Datei nicht gefunden";
    case 3: return "Ungültiger Dateiname";
    case 4: return "Zu viele Dateien geöffnet";
    case 5: return "Dateizugriff verweigert";
    case 100: return "Lesen nach Dateiende (EOF)";
    case 101: return "Kapazität der Diskette/Festplatte erschöpft";
    case 106: return "Ungültige numerische Eingabe";
    default: return "I/O-Fehler " + std::to_string(code);
  }
}

std::string DirectoryPart(const std::string& path) {
  const auto last = path.find_last_of("\\:");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

namespace {

bool IsSeparator(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

}  // namespace

std::vector<std::string> CommandLineItems(const std::string& line, bool keepEmpty) {
  std::vector<std::string> items;
  std::size_t pos = 0;
  for (;;) {
    for (;;) {
      while (pos < line.size() && IsSeparator(line[pos])) ++pos;
      // An item that opens with two quotes: they are passed over.
      if (!keepEmpty && line.compare(pos, 2, "\"\"") == 0) {
        pos += 2;
        continue;
      }
      break;
    }
    if (pos >= line.size()) break;
    std::string item;
    while (pos < line.size() && !IsSeparator(line[pos])) {
      if (line[pos] == '"') {
        ++pos;
        while (pos < line.size() && line[pos] != '"') item += line[pos++];
        if (pos < line.size()) ++pos;
      } else {
        item += line[pos++];
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

int ParameterCount(const std::string& commandLine) {
  const auto items = CommandLineItems(commandLine, false);
  return items.empty() ? 0 : static_cast<int>(items.size()) - 1;
}

std::string ParameterText(const std::string& commandLine, int n) {
  const auto items = CommandLineItems(commandLine, false);
  if (n < 1 || n >= static_cast<int>(items.size())) return {};
  return items[n];
}

}  // namespace chronoset

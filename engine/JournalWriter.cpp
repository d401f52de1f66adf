#include "JournalWriter.h"

#include <algorithm>

namespace chronoset::journal {

namespace {

// A directory's path ends in '\', as the restore tells it from a file's.
void EntryPath(std::string& path, const std::string& directory, const TSearchRec& entry) {
  path.assign(directory).append(entry.Name);
  if ((entry.Attr & Attr::Directory) != 0 && !path.ends_with('\\')) path += '\\';
}

}  // namespace

void JournalWriter::Start(std::string& text) {
  JournalSink& sink = open_();
  const JournalHeader header = describe_();
  text += FormatHeaderLine(header);
  sink_ = &sink;
  // Below the run's directory every name comes from a listing, in its long form already: only
  // the directory itself, as typed, may need the platform's word.
  if (LongForm && !header.Directory.empty()) {
    rootGiven_ = header.Directory;
    if (rootGiven_.back() != '\\') rootGiven_ += '\\';
    rootLong_ = LongForm(rootGiven_);
  }
}

std::string JournalWriter::LongDirectory(const std::string& directory) const {
  if (!LongForm) return directory;
  if (!rootGiven_.empty() && directory.starts_with(rootGiven_)) return rootLong_ + directory.substr(rootGiven_.size());
  return LongForm(directory);
}

void JournalWriter::Record(const std::string& directory, const std::vector<TSearchRec>& files,
                           const std::vector<NewTimes>& planned) {
  const auto setsAny = [](const NewTimes& times) { return times.Creation || times.LastAccess || times.LastWrite; };
  if (std::none_of(planned.begin(), planned.end(), setsAny)) return;
  buffer_.clear();
  if (sink_ == nullptr) Start(buffer_);
  const std::string dir = LongDirectory(directory);
  std::string path;
  for (std::size_t i = 0; i < files.size() && i < planned.size(); ++i) {
    // What the run keeps as it is needs no record.
    if (!setsAny(planned[i])) continue;
    EntryPath(path, dir, files[i]);
    AppendEntryLine(buffer_, path, files[i], planned[i]);
  }
  sink_->Append(buffer_);
}

void JournalWriter::Stored(const std::string& directory, const std::vector<TSearchRec>& files,
                           const std::vector<NewTimes>& stored) {
  if (sink_ == nullptr || files.empty()) return;
  buffer_.clear();
  const std::string dir = LongDirectory(directory);
  std::string path;
  for (std::size_t i = 0; i < files.size() && i < stored.size(); ++i) {
    EntryPath(path, dir, files[i]);
    AppendStoredLine(buffer_, path, stored[i]);
  }
  sink_->Append(buffer_);
}

void JournalWriter::WriteEnd(const FILETIME& moment) {
  if (sink_ != nullptr) sink_->Append(FormatEndedLine(moment));
}

void JournalWriter::WriteHeaderIfNone() {
  if (sink_ != nullptr) return;
  std::string text;
  Start(text);
  sink_->Append(text);
}

}  // namespace chronoset::journal

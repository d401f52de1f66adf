// The journal's writer: each directory's records formatted and handed to a sink in one piece.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ChangeRun.h"
#include "JournalFormat.h"

namespace chronoset::journal {

// Where the bytes go; Append raises EJournalError when they cannot be handed to the system.
class JournalSink {
 public:
  virtual ~JournalSink() = default;
  virtual void Append(std::string_view bytes) = 0;
  // What was appended is on the disk; raises EJournalError.
  virtual void Flush() {}
};

// Formats each directory's records and appends them to the sink in one piece. The sink is
// asked for at the first record, the header too: the run's directory is known by then.
class JournalWriter : public RunJournal {
 public:
  JournalWriter(std::function<JournalSink&()> open, std::function<JournalHeader()> describe)
      : open_(std::move(open)), describe_(std::move(describe)) {}
  void Record(const std::string& directory, const std::vector<TSearchRec>& files,
              const std::vector<NewTimes>& planned) override;
  void Stored(const std::string& directory, const std::vector<TSearchRec>& files,
              const std::vector<NewTimes>& stored) override;
  // A journal of a run that recorded nothing still says what it was.
  void WriteHeaderIfNone();
  // The run came to its end; nothing when it recorded nothing.
  void WriteEnd(const FILETIME& moment);
  void Flush() override {
    if (sink_ != nullptr) sink_->Flush();
  }
  bool Started() const { return sink_ != nullptr; }
  // The long form of a directory's path, where the platform can tell it.
  std::function<std::string(const std::string& directory)> LongForm;

 private:
  void Start(std::string& text);
  std::string LongDirectory(const std::string& directory) const;

  std::function<JournalSink&()> open_;
  std::function<JournalHeader()> describe_;
  JournalSink* sink_ = nullptr;
  std::string buffer_;
  std::string rootGiven_, rootLong_;
};

}  // namespace chronoset::journal

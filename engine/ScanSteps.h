// The current directory the scan's steps would leave, without taking every step.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "FileServices.h"

namespace chronoset {

namespace changerun {

// Where the scan's steps (enter each directory, unchecked; list it; step to "..", checked) would
// leave the current directory, and where such a step would fail, without taking them all: a
// directory change is dear. Only what can decide it is asked, by entering that directory once:
// each directory that has directories of its own (every step up leads to one of them), the
// first directory's parents, and, once a step up could fail, or at the end, the directories
// without any. A step that fails raises where the steps would have raised.
class ScanSteps {
 public:
  ScanSteps(FileServices& files, const std::vector<std::string>& table) : files_(files), table_(table) {}

  // Before the first listing: enters the first directory and steps up from it until a step fails
  // or the root.
  void Begin() {
    Found(1, 0);
    if (!Enter(1)) {
      parentsEnterable_ = false;
      return;
    }
    for (int height = 1; height <= MaxClimb; ++height) {
      const std::string before = files_.ReadCurrentDir();
      files_.ChangeCurrentDir("..");
      const int code = files_.TakeIoResult();
      if (code != 0) {
        failingHeight_ = height;
        failingCode_ = code;
        return;
      }
      real_ = {1, height};
      if (!before.empty() && files_.ReadCurrentDir() == before) {
        rootHeight_ = height - 1;
        return;
      }
    }
  }

  // Table entry `entry` was found while `parent` was listed.
  void Found(std::int32_t entry, std::int32_t parent) {
    if (parent_.size() <= static_cast<std::size_t>(entry)) {
      parent_.resize(entry + 1);
      code_.resize(entry + 1, NotEntered);
    }
    parent_[entry] = parent;
  }

  // After `entry` was listed: its step to "..".
  void Listed(std::int32_t entry, bool foundDirectories) {
    if (entry == 1 || foundDirectories) {
      const bool entered = entry == 1 ? code_[1] == 0 : Enter(entry);
      if (entered) {
        // Whatever the directories before did, this one resets where the steps stand.
        pending_.clear();
      } else {
        parentsEnterable_ = false;
        TakePending();
      }
      StepUp(entry);
      return;
    }
    pending_.push_back(entry);
    if (!Safe()) TakePending();
  }

  // Leaves the current directory where the steps end; `brokenOff` is the directory whose
  // listing broke off (0 for none), which takes no step up.
  void Finish(std::int32_t brokenOff) {
    if (brokenOff != 0 && (code_[brokenOff] == 0 || (code_[brokenOff] == NotEntered && Enter(brokenOff)))) {
      Settle({brokenOff, 0});
      return;
    }
    // The last of the pending directories that can be entered decides; none of them can fail.
    std::size_t from = pending_.size();
    while (from > 0 && !Enter(pending_[from - 1])) --from;
    for (std::size_t i = from == 0 ? 0 : from - 1; i < pending_.size(); ++i) StepUp(pending_[i]);
    pending_.clear();
    Settle(at_);
  }

 private:
  struct Position {
    std::int32_t Entry = 1;
    int Above = 0;  // steps above the entry, which is then the first
    friend bool operator==(const Position&, const Position&) = default;
  };
  static constexpr int NotEntered = -1000000;
  static constexpr int MaxClimb = 256;

  bool Enter(std::int32_t entry) {
    files_.ChangeCurrentDir(table_[entry]);
    code_[entry] = files_.TakeIoResult();
    if (code_[entry] == 0) real_ = {entry, 0};
    return code_[entry] == 0;
  }

  // The step of a directory whose entering is known.
  void StepUp(std::int32_t entry) {
    if (code_[entry] == 0) at_ = {entry, 0};
    if (at_.Above == 0 && at_.Entry > 1) {
      // A directory with directories of its own: entered when it was listed.
      const std::int32_t parent = parent_[at_.Entry];
      if (code_[parent] != 0) Raise(code_[parent]);
      at_ = {parent, 0};
    } else {
      if (at_.Above + 1 == failingHeight_) Raise(failingCode_);
      ++at_.Above;
    }
  }

  // The pending steps cannot fail while every directory with directories of its own can be
  // entered and they cannot climb as high as a step that fails.
  bool Safe() const {
    return parentsEnterable_ && static_cast<long long>(at_.Above) + static_cast<long long>(pending_.size()) + 1 <
                                    failingHeight_;
  }

  void TakePending() {
    for (const std::int32_t entry : pending_) {
      if (code_[entry] == NotEntered) Enter(entry);
      StepUp(entry);
    }
    pending_.clear();
  }

  [[noreturn]] void Raise(int code) {
    Settle(at_);
    throw EInOutError(code, files_.InOutErrorText(code));
  }

  void Settle(const Position& position) {
    if (real_ == position) return;
    files_.ChangeCurrentDir(table_[position.Entry]);
    files_.TakeIoResult();
    for (int i = 0; i < std::min(position.Above, rootHeight_); ++i) {
      files_.ChangeCurrentDir("..");
      files_.TakeIoResult();
    }
    real_ = position;
  }

  FileServices& files_;
  const std::vector<std::string>& table_;
  std::vector<std::int32_t> parent_;
  std::vector<int> code_;  // what entering each directory gave, NotEntered before it was tried
  std::vector<std::int32_t> pending_;  // directories without directories, steps not yet decided
  Position at_;                        // where the steps before the pending ones lead
  Position real_{0, 0};                // where the current directory stands; entry 0: not known
  bool parentsEnterable_ = true;
  long long failingHeight_ = std::numeric_limits<long long>::max();
  int failingCode_ = 0;
  int rootHeight_ = MaxClimb;
};

}  // namespace changerun

}  // namespace chronoset

/*
 * Builds the closing message of a run from its counts: a first line for the outcome, then the
 * files left unchanged and the directories not searched.
 */
#include "ChangeRun.h"

namespace chronoset {

namespace {

std::string Counted(std::int32_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

}  // namespace

FinalMessage ComposeFinalMessage(const RunState& state) {
  const std::string& path = state.PathText;
  // Warning stands unless something changed and both failure counts are zero.
  FinalMessage message{MessageKind::Warning, {}};
  if (!state.FileFound) {
    message.Text = "No File(s) found in " + path + " !";
  } else if (state.ChangedCount == 0) {
    message.Text = "File(s) in " + path + " not updated !";
  } else {
    message.Text = "File(s) in " + path + " updated !";
    if (state.UnchangedCount == 0 && state.UnsearchedDirCount == 0) message.Kind = MessageKind::Information;
  }
  // An empty line, then a line for each count that is not zero.
  if (state.UnchangedCount > 0 || state.UnsearchedDirCount > 0) message.Text += '\r';
  // With 2 unchanged files and 1 unsearched directory, the text goes on with "2 file(s) could not
  // be changed." and "1 directory could not be searched.", each after its own '\r'.
  if (state.UnchangedCount > 0) {
    message.Text += '\r';
    message.Text += std::to_string(state.UnchangedCount);
    message.Text += " file(s) could not be changed.";
  }
  if (state.UnsearchedDirCount > 0) {
    message.Text += '\r';
    message.Text += Counted(state.UnsearchedDirCount, " directory", " directories");
    message.Text += " could not be searched.";
  }
  return message;
}

}  // namespace chronoset

#include "ChangeRun.h"

namespace chronoset {

namespace {

std::string Counted(std::int32_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

}  // namespace

FinalMessage ComposeFinalMessage(const std::string& path, const RunCounts& counts, bool listOnly) {
  const RunCounts& state = counts;
  const char* would = listOnly ? " would" : "";
  const char* be = listOnly ? " be" : "";
  FinalMessage message{MessageKind::Warning, {}};
  if (!state.FileFound) {
    message.Text = "No File(s) found in " + path + " !";
  } else if (state.Changed == 0) {
    message.Text = "File(s) in " + path + would + " not" + be + " updated !";
  } else {
    message.Text = "File(s) in " + path + would + be + " updated !";
    if (state.Unchanged == 0 && state.UnsearchedDirs == 0) message.Kind = MessageKind::Information;
  }
  // An empty line, then a line for each count that is not zero.
  if (state.Unchanged > 0 || state.UnsearchedDirs > 0) message.Text += '\r';
  if (state.Unchanged > 0) {
    message.Text += '\r';
    message.Text += std::to_string(state.Unchanged);
    message.Text += " file(s) could not be changed.";
  }
  if (state.UnsearchedDirs > 0) {
    message.Text += '\r';
    message.Text += Counted(state.UnsearchedDirs, " directory", " directories");
    message.Text += " could not be searched.";
  }
  return message;
}

std::string DirectoryCapMessage(const std::string& path) {
  return "The number of Subdirectories in " + path +
         "\rexceeds the number which can be handled\rby Chronoset !\r\r"
         "There are Subdirectories left, which cannot be changed.\r"
         "Please check the files in the Subdirectories after\r"
         "the Changing-Process.";
}

}  // namespace chronoset

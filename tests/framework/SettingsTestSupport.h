// Helpers of the settings tests: temporary directories, environment variables restored
// after a test, a message handler that records what it is given, and file access.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/F_Errors.h"
#include "framework/MxServices.h"

namespace sorbelin::testing {

// Makes a new directory under the system temporary directory on construction and deletes it, with
// everything in it, on destruction. Copying is deleted so that only one object ever removes a
// given directory.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "sorbelin-test-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the string's own buffer is
    // passed and why pattern afterwards holds the real name. On failure the constructor throws, so
    // no object exists and nothing is removed.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // Giving the owner full rights back first lets remove_all enter directories a test made
    // unreadable or unwritable. Errors are collected rather than thrown, because a destructor must
    // not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  // Plain concatenation: for example, dir / "a.ini" gives Path() + "/a.ini". The name is not
  // checked, so "sub/a.ini" points into a subdirectory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets (or unsets, with nullopt) an environment variable until the end of the scope.
class EnvGuard {
 public:
  EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
    // The value from before the change is kept so the destructor can put it back. A variable that
    // was absent leaves old_ empty and is unset again at the end of the scope.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvGuard() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Records every message and progress call instead of showing it. Because it puts back the handler
// it replaced, nested handlers must end in the reverse order of their creation.
class RecordingHandler : public TMessageHandler {
 public:
  // The message handler of the services while it lives.
  RecordingHandler() : previous_(Services().MessageHandler) { Services().MessageHandler = this; }
  ~RecordingHandler() override { Services().MessageHandler = previous_; }
  void ShowWarning(const std::string& text) override { warnings.push_back(text); }
  void ShowInformation(const std::string& text) override { informations.push_back(text); }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  // Answers ecIgnore at once, so the code under test carries on. Only the detail is recorded, in
  // the same list as ShowError texts; the caption is dropped.
  TErrorChoice ShowErrorWindow(const std::string&, const std::string& detail) override {
    errors.push_back(detail);
    return TErrorChoice::ecIgnore;
  }
  void ShowStatus(const std::string& text) override { statuses.push_back(text); }
  void BeginBusy() override { progress.emplace_back("busy"); }
  void EndBusy() override { progress.emplace_back("not busy"); }
  // StartProgress(10), for example, records "start 10".
  void StartProgress(int max) override { progress.push_back("start " + std::to_string(max)); }
  void StepProgress() override { progress.emplace_back("step"); }
  void EndProgress() override { progress.emplace_back("end"); }
  std::vector<std::string> warnings, informations, errors, statuses;
  std::vector<std::string> progress;  // the busy cursor and the gauge, in order

 private:
  TMessageHandler* previous_;
};

inline std::string ReadBytes(const std::string& fileName) {
  // Binary mode keeps the bytes exactly as stored, with no newline translation.
  std::ifstream file(fileName, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

inline void WriteBytes(const std::string& fileName, const std::string& bytes) {
  // trunc replaces whatever the file held, so a shorter content leaves no old tail behind.
  std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
  file << bytes;
}

}  // namespace sorbelin::testing

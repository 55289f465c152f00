#include "checker.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "program_run.h"

namespace e2e {

namespace {

// The lines of a report that a clean run's summary holds: the checker's count of errors.
constexpr std::string_view kCleanSummary = "ERROR SUMMARY: 0 errors from 0 contexts";
constexpr std::string_view kSummary = "ERROR SUMMARY: ";

}  // namespace

const char* checker_name(Checker checker) {
  switch (checker) {
    case Checker::memcheck:
      return "memcheck";
    case Checker::helgrind:
      return "helgrind";
    case Checker::drd:
      return "drd";
  }
  return "?";
}

CheckerReport::CheckerReport(Checker checker) : checker_(checker) {
  path_ = temporary_directory() + "/e2e-checker-XXXXXX";
  const int fd = mkstemp(path_.data());
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "mkstemp");
  close(fd);
}

CheckerReport::~CheckerReport() {
  unlink(path_.c_str());
}

std::vector<std::string> CheckerReport::command() const {
  std::vector<std::string> words = {
      "valgrind", std::string("--tool=") + checker_name(checker_), "--log-file=" + path_,
      // No debugger's channel: it would leave files behind and look for a debugger meanwhile.
      "--vgdb=no", "--error-limit=no", "--child-silent-after-fork=yes"};
  if (checker_ != Checker::memcheck) {
    words.push_back(std::string("--suppressions=") + CHECKER_SUPPRESSIONS);
  } else {
    // Memory the program lost for good is an error; memory still reachable at a quick exit or a
    // death by a signal, which the process does not free on those paths, is none.
    words.insert(words.end(), {"--leak-check=full", "--show-leak-kinds=definite",
                               "--errors-for-leak-kinds=definite"});
  }
  return words;
}

::testing::AssertionResult CheckerReport::clean() const {
  std::ifstream file(path_);
  std::ostringstream text;
  text << file.rdbuf();
  const std::string report = text.str();
  if (report.find(kCleanSummary) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << checker_name(checker_)
         << (report.find(kSummary) == std::string::npos ? " summed up nothing" : " found errors")
         << ":\n"
         << report;
}

}  // namespace e2e

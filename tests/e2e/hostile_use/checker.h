// Valgrind's checkers as a command the program runs under, and what one of them reports of a run.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {

enum class Checker { memcheck, helgrind, drd };

const char* checker_name(Checker checker);

// The report of one run under a checker, written to a file of its own, so that standard error
// stays the program's; the file goes with this object.
class CheckerReport {
 public:
  explicit CheckerReport(Checker checker);
  CheckerReport(const CheckerReport&) = delete;
  CheckerReport& operator=(const CheckerReport&) = delete;
  ~CheckerReport();

  // The command line that runs the program under the checker, without the program.
  std::vector<std::string> command() const;

  // Once the run has ended: the checker summed up the run, and found no error in it.
  ::testing::AssertionResult clean() const;

 private:
  Checker checker_;
  std::string path_;
};

}  // namespace e2e

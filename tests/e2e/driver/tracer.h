// A tracer attached to every thread of a running process and later detached, as a debugger or
// strace -p does to a program that is already running: strace, found in PATH, its record in a
// temporary file.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>

namespace e2e {

class AttachedTracer {
 public:
  // Starts the tracer on every thread of `pid`, and those it starts meanwhile.
  explicit AttachedTracer(pid_t pid);
  AttachedTracer(const AttachedTracer&) = delete;
  AttachedTracer& operator=(const AttachedTracer&) = delete;
  ~AttachedTracer();  // a tracer still attached is detached

  // Every thread of the process is traced by this tracer.
  ::testing::AssertionResult attaches();
  // The tracer lets go of every thread and ends; no thread is traced afterwards.
  ::testing::AssertionResult detaches();

  // The tracer's record so far.
  std::string trace() const;
  // What the tracer wrote on its standard error (its complaints, such as a refused attach).
  std::string errors() const;

 private:
  pid_t traced_;
  pid_t tracer_ = -1;
  int error_file_ = -1;
  std::string trace_path_;
  bool ended_ = false;
};

}  // namespace e2e

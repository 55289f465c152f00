// The benchmark harness: measures the release program against the project's minimal reference
// programs and prints one table. A figure that misses its goal is printed as such; the harness
// itself ends with status 0 whatever the figures are, and 2 only when it is called wrongly.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "figures.h"

namespace {

const char kUsage[] =
    "usage: bench_harness --program PATH --write-once PATH --key-reply PATH --peak-rss PATH\n"
    "                     --work-dir DIR [--dynamic-program PATH]\n"
    "                     [--pairs N] [--sessions N] [--idle-sessions N] [--escape-sessions N]\n";

// The full path of `name` in PATH, or empty.
std::string find_in_path(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

bool parse(int argc, char** argv, bench::Setup& setup) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (option == "--program")
      setup.program = value;
    else if (option == "--dynamic-program")
      setup.dynamic_program = value;
    else if (option == "--write-once")
      setup.write_once = value;
    else if (option == "--key-reply")
      setup.key_reply = value;
    else if (option == "--peak-rss")
      setup.peak_rss = value;
    else if (option == "--work-dir")
      setup.work_dir = value;
    else if (option == "--pairs")
      setup.pairs = std::atoi(value);
    else if (option == "--sessions")
      setup.sessions = std::atoi(value);
    else if (option == "--idle-sessions")
      setup.idle_sessions = std::atoi(value);
    else if (option == "--escape-sessions")
      setup.escape_sessions = std::atoi(value);
    else
      return false;
  }
  return !setup.program.empty() && !setup.write_once.empty() && !setup.key_reply.empty() &&
         !setup.peak_rss.empty() && !setup.work_dir.empty() && setup.pairs > 0 &&
         setup.sessions > 0 && setup.idle_sessions > 0 && setup.escape_sessions > 0;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Setup setup;
  if (!parse(argc, argv, setup)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  setup.strace = find_in_path("strace");
  // A terminal that goes away under a session must not end the harness.
  std::signal(SIGPIPE, SIG_IGN);

  std::printf(
      "%d paired runs without a terminal, %d paired terminal sessions of warm keys, %d of first "
      "keys after idleness, %d lone-ESC sessions\n\n",
      setup.pairs, setup.sessions, setup.idle_sessions, setup.escape_sessions);
  std::fflush(stdout);
  std::vector<bench::Row> rows = bench::run_through_rows(setup);
  for (bench::Row& row : bench::key_rows(setup)) rows.push_back(std::move(row));
  rows.push_back(bench::idle_cpu_row(setup));
  for (bench::Row& row : bench::write_count_rows(setup)) rows.push_back(std::move(row));
  bench::print_table(rows);
  return 0;
}

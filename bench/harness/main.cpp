// The benchmark harness: measures the release program against the project's minimal reference
// programs and prints one table. A figure that misses its goal is printed as such; the harness
// itself ends with status 0 whatever the figures are, and 2 only when it is called wrongly.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "figures.h"

namespace {

const char kUsage[] =
    "usage: bench_harness --program PATH --write-once PATH --key-reply PATH --peak-rss PATH\n"
    "                     --work-dir DIR [--dynamic-program PATH]\n"
    "                     [--key-termkey PATH] [--key-ncurses PATH]\n"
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

// The options, each setting a member of the setup. Every path but the dynamic program's is
// required, and every count must be positive.
struct PathOption {
  const char* name;
  std::string bench::Setup::*member;
  bool required;
};

struct CountOption {
  const char* name;
  int bench::Setup::*member;
};

constexpr PathOption kPathOptions[] = {
    {"--program", &bench::Setup::program, true},
    {"--dynamic-program", &bench::Setup::dynamic_program, false},
    {"--write-once", &bench::Setup::write_once, true},
    {"--key-reply", &bench::Setup::key_reply, true},
    {"--key-termkey", &bench::Setup::key_termkey, false},
    {"--key-ncurses", &bench::Setup::key_ncurses, false},
    {"--peak-rss", &bench::Setup::peak_rss, true},
    {"--work-dir", &bench::Setup::work_dir, true},
};

constexpr CountOption kCountOptions[] = {
    {"--pairs", &bench::Setup::pairs},
    {"--sessions", &bench::Setup::sessions},
    {"--idle-sessions", &bench::Setup::idle_sessions},
    {"--escape-sessions", &bench::Setup::escape_sessions},
};

// Sets the option named `name` to `value`; false when there is no such option.
bool set_option(bench::Setup& setup, std::string_view name, const char* value) {
  for (const PathOption& option : kPathOptions) {
    if (name == option.name) {
      setup.*option.member = value;
      return true;
    }
  }
  for (const CountOption& option : kCountOptions) {
    if (name == option.name) {
      setup.*option.member = std::atoi(value);
      return true;
    }
  }
  return false;
}

// Every option is followed by its value.
bool parse(int argc, char** argv, bench::Setup& setup) {
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc || !set_option(setup, argv[i], argv[i + 1])) return false;
  }
  for (const PathOption& option : kPathOptions) {
    if (option.required && (setup.*option.member).empty()) return false;
  }
  for (const CountOption& option : kCountOptions) {
    if (setup.*option.member <= 0) return false;
  }
  return true;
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
  for (bench::Row& row : bench::calls_per_key_rows(setup)) rows.push_back(std::move(row));
  rows.push_back(bench::idle_cpu_row(setup));
  for (bench::Row& row : bench::write_count_rows(setup)) rows.push_back(std::move(row));
  bench::print_table(rows);
  return 0;
}

// The real-terminal suite: the viewer in each terminal emulator of the catalog, a few at a time,
// each on its own virtual X display; then the matrix of docs/terminals.md from what they sent.
//
//   terminal_suite [--update]   with --update, writes the generated matrix to docs/terminals.md
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "matrix.h"
#include "terminal_catalog.h"
#include "terminal_run.h"
#include "verdicts.h"

namespace terminals {
namespace {

bool update_committed_matrix = false;

std::string slug(const std::string& name) {
  std::string text;
  for (const char c : name) text += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  return text;
}

// The Debian version of a package, or nothing when dpkg does not know it.
std::string package_version(const std::string& package) {
  const std::string command = "dpkg-query -W -f '${Version}' " + package + " 2>/dev/null";
  std::string version;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[128];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) version += buffer;
    pclose(pipe);
  }
  return version;
}

// How many terminals run at once: a few for each processor the suite may run on, since a run
// mostly waits for the terminal, but its start and its drawing take a processor for a while.
std::size_t lane_count() {
  constexpr std::size_t kLanesPerProcessor = 2;
  constexpr std::size_t kMostLanes = 8;
  cpu_set_t processors;
  std::size_t count = 1;
  if (sched_getaffinity(0, sizeof processors, &processors) == 0) {
    count = static_cast<std::size_t>(CPU_COUNT(&processors));
  }
  return std::clamp<std::size_t>(count * kLanesPerProcessor, 2, kMostLanes);
}

struct Suite {
  std::vector<TerminalOutcome> outcomes;
  std::string matrix;
  bool complete = true;  // every terminal ran
};

const Suite& suite() {
  static const Suite run = [] {
    Suite suite;
    const auto& catalog = terminal_catalog();
    const std::filesystem::path runs = std::filesystem::path(TERMINAL_RUNS_DIR);
    std::filesystem::remove_all(runs);
    suite.outcomes.resize(catalog.size());
    // Each lane runs one terminal after another, taking the next of the catalog that no lane has
    // taken yet.
    std::atomic<std::size_t> next{0};
    const auto lane = [&] {
      for (std::size_t i; (i = next++) < catalog.size();) {
        const std::filesystem::path dir = runs / slug(catalog[i].name);
        std::filesystem::create_directories(dir);
        suite.outcomes[i] = run_terminal(catalog[i], {VIEWER_PATH, dir.string()});
      }
    };
    std::vector<std::thread> lanes;
    for (std::size_t n = 0; n < lane_count(); ++n) lanes.emplace_back(lane);
    for (auto& thread : lanes) thread.join();
    std::vector<std::string> versions;
    for (const auto& terminal : catalog) versions.push_back(package_version(terminal.package));
    suite.matrix = render_matrix(suite.outcomes, versions);
    for (const auto& outcome : suite.outcomes) {
      if (!outcome.skipped.empty() || !outcome.broken.empty()) suite.complete = false;
    }
    std::ofstream(runs / "terminals.md", std::ios::binary) << suite.matrix;
    return suite;
  }();
  return run;
}

class TerminalTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(TerminalTest, EveryPressYieldsTheConsolesCodesOrIsAListedInterceptionOrCollision) {
  const TerminalOutcome& outcome = suite().outcomes[GetParam()];
  if (!outcome.skipped.empty()) GTEST_SKIP() << outcome.terminal->name << ": " << outcome.skipped;
  EXPECT_EQ(outcome.broken, "") << "the run broke off";
  for (const PressOutcome& press : outcome.presses) {
    const Judgement judgement = judge(*outcome.terminal, press);
    if (judgement.verdict != Verdict::wrong) continue;
    std::string codes;
    for (const int code : press.codes) codes += std::to_string(code) + " ";
    std::string expected;
    for (const int code : press.press->pc_codes) expected += std::to_string(code) + " ";
    ADD_FAILURE() << press.press->label << ": sent " << shown_bytes(press.bytes) << ", showed "
                  << codes << "where the console reports " << expected << "(" << judgement.reason
                  << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Catalog, TerminalTest,
                         ::testing::Range(std::size_t{0}, terminal_catalog().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string name;
                           for (const char c : terminal_catalog()[info.param].name) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

TEST(TerminalMatrixTest, TheCommittedMatrixIsTheOneTheSuiteGenerates) {
  const Suite& run = suite();
  const std::filesystem::path committed(COMMITTED_MATRIX);
  if (update_committed_matrix) {
    std::ofstream(committed, std::ios::binary) << run.matrix;
    std::printf("wrote %s\n", committed.c_str());
  }
  if (!run.complete) {
    GTEST_SKIP() << "not every terminal ran, so the matrix is not compared (generated: "
                 << TERMINAL_RUNS_DIR << "/terminals.md)";
  }
  EXPECT_TRUE(read_file(committed) == run.matrix)
      << committed << " is not the matrix the suite generates (" << TERMINAL_RUNS_DIR
      << "/terminals.md); run terminal_suite --update to write it";
}

}  // namespace
}  // namespace terminals

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--update") == 0) terminals::update_committed_matrix = true;
  }
  for (const char* tool : {"Xvfb", "xdotool", "script"}) {
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      std::printf("terminal suite: skipped, %s is not installed (.ci/run installs it)\n", tool);
      return 77;
    }
  }
  return RUN_ALL_TESTS();
}

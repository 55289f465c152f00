// The table the harness prints, in Markdown so that a run can be pasted into the docs as it stands.
#include <cstdio>

#include "figures.h"

namespace bench {

std::string format_seconds(double seconds) {
  char text[32];
  if (seconds < 1e-3) {
    std::snprintf(text, sizeof text, "%.0f us", seconds * 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  }
  return text;
}

std::string format_ratio(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ratio);
  return text;
}

std::string verdict(bool met) {
  return met ? "met" : "goal missed";
}

void print_table(const std::vector<Row>& rows) {
  std::printf("| Figure | Program | Reference | Ratio or value | Goal | Result |\n");
  std::printf("|---|---|---|---|---|---|\n");
  auto cell = [](const std::string& text) { return text.empty() ? "-" : text.c_str(); };
  for (const Row& row : rows) {
    std::printf("| %s | %s | %s | %s | %s | %s |\n", cell(row.figure), cell(row.program),
                cell(row.reference), cell(row.value), cell(row.goal), cell(row.result));
  }
  std::fflush(stdout);
}

}  // namespace bench

// The figures of the table, each measured by its own routine, and what they are measured on.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Setup {
  std::string program;          // the release program
  std::string dynamic_program;  // the same program linked dynamically; empty when not built
  std::string write_once;       // reference: the run's output in one write
  std::string key_reply;        // reference: one raw byte read, one message answered
  std::string key_termkey;      // the same with libtermkey started and stopped per wait; or empty
  std::string key_ncurses;      // the same with ncurses's modes switched per wait; or empty
  std::string peak_rss;         // launcher that reports a program's peak resident memory
  std::string strace;           // strace, or empty when it is not installed
  std::string work_dir;         // where output and trace files go
  int pairs = 500;              // paired runs of the run-through
  int sessions = 200;           // paired terminal sessions of the warm key latency
  int idle_sessions = 100;      // paired terminal sessions of the first key after idleness
  int escape_sessions = 10;     // terminal sessions of the lone ESC, two waits each
};

// One line of the table.
struct Row {
  std::string figure;     // what is measured
  std::string program;    // the program's figure
  std::string reference;  // the reference's figure, empty when there is none
  std::string value;      // what the goal is checked against: a ratio or the program's figure
  std::string goal;       // empty when the figure has none
  std::string result;     // "met", "goal missed", or why it was not measured
};

// Wall time and peak memory without a terminal, standard output to a file, over the reference
// that writes the same bytes in one write; the dynamically linked program beside it, when built.
std::vector<Row> run_through_rows(const Setup& setup);

// Time from a key typed until the whole next message is read back, over the reference that
// switches the terminal for each read and answers one raw byte with a message: for warm keys and
// for the first key after idleness, and the first key over the libtermkey and the ncurses
// references too; and the time a lone ESC takes to end its wait.
std::vector<Row> key_rows(const Setup& setup);

// The system calls of one key as strace sees them, from one message written to the next, over
// the same-work reference, and the libraries' references beside them.
std::vector<Row> calls_per_key_rows(const Setup& setup);

// CPU time and wake-ups of the program's threads during two seconds of a key wait.
Row idle_cpu_row(const Setup& setup);

// Writes to standard output as strace sees them, on a terminal and to a file.
std::vector<Row> write_count_rows(const Setup& setup);

void print_table(const std::vector<Row>& rows);

// Formatting shared by the rows.
std::string format_seconds(double seconds);  // "412 us", "25.3 ms"
std::string format_ratio(double ratio);      // "0.84"
std::string verdict(bool met);               // "met" or "goal missed"

}  // namespace bench

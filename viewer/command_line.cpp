// The viewer's options as one table, from which both the reading of the arguments and the usage
// are made, so that an option is added by adding its row.
#include "command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>
#include <vector>

namespace viewer {

namespace {

struct Option {
  std::string_view name;      // with its dashes
  std::string_view argument;  // the value's name in the usage; empty when it takes none
  std::string_view summary;   // its line in the usage
  // Applies the option, with its value when it takes one; false when the value will not do.
  bool (*apply)(CommandLine& line, std::string_view value);
};

constexpr std::array kOptions{
    Option{"--help", "", "show this help and exit",
           [](CommandLine& line, std::string_view) {
             line.action = CommandLine::Action::help;
             return true;
           }},
    Option{"--version", "", "show the version and exit",
           [](CommandLine& line, std::string_view) {
             line.action = CommandLine::Action::version;
             return true;
           }},
    Option{"--code-page", "437|850|1252", "the input code page of the codes (850 by default)",
           [](CommandLine& line, std::string_view value) {
             unsigned number = 0;
             const auto [end, error] =
                 std::from_chars(value.data(), value.data() + value.size(), number);
             if (error != std::errc() || end != value.data() + value.size() ||
                 rt::find_code_page(number) == nullptr) {
               return false;
             }
             line.code_page = number;
             return true;
           }},
};

constexpr std::string_view kName = "interrupt-demo-keys";

const Option* find_option(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

CommandLine misuse(std::string error) {
  return {.action = CommandLine::Action::misuse, .error = std::move(error)};
}

}  // namespace

CommandLine read_command_line(std::span<const std::string_view> arguments) {
  CommandLine line;
  std::vector<const Option*> given;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (!argument.starts_with("-") || argument == "-") {
      return misuse("unexpected argument '" + std::string(argument) + "'");
    }
    // --name=value and --name value alike.
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const Option* option = find_option(name);
    if (option == nullptr) return misuse("unknown option '" + std::string(name) + "'");
    if (std::find(given.begin(), given.end(), option) != given.end()) {
      return misuse("option '" + std::string(name) + "' given twice");
    }
    given.push_back(option);
    std::string_view value;
    if (option->argument.empty()) {
      if (equals != std::string_view::npos) {
        return misuse("option '" + std::string(name) + "' takes no value");
      }
    } else if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      return misuse("option '" + std::string(name) + "' needs a value");
    }
    if (!option->apply(line, value)) {
      return misuse("option '" + std::string(name) + "': invalid value '" + std::string(value) +
                    "'");
    }
    if (line.action != CommandLine::Action::show_keys) return line;
  }
  return line;
}

std::string usage() {
  // Built by appending only: GCC 12 warns falsely (-Wrestrict) of a literal joined to a string.
  std::string synopsis = "usage: ";
  synopsis.append(kName);
  std::string lines;
  for (const Option& option : kOptions) {
    std::string form(option.name);
    if (!option.argument.empty()) form.append(" ").append(option.argument);
    synopsis.append(" [").append(form).append("]");
    form.resize(std::max<std::size_t>(form.size() + 2, 16), ' ');
    lines.append("  ").append(form).append(option.summary).append("\n");
  }
  return synopsis.append("\n")
      .append(
          "Shows the codes each key press yields, as the PC console reports them, a line\n"
          "per press, until Ctrl+D.\n\n")
      .append(lines);
}

}  // namespace viewer

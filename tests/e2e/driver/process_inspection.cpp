#include "process_inspection.h"

#include <dirent.h>
#include <sys/syscall.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

namespace {

std::optional<std::string> read_text(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return text.str();
}

std::string proc(pid_t pid) {
  return "/proc/" + std::to_string(pid);
}

std::optional<std::vector<std::string>> threads(pid_t pid) {
  DIR* dir = opendir((proc(pid) + "/task").c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> tids;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') tids.emplace_back(entry->d_name);
  }
  closedir(dir);
  return tids;
}

// The fields of /proc/PID/stat after the command name, which may itself hold blanks.
std::optional<std::vector<std::string>> stat_fields(pid_t pid) {
  const auto text = read_text(proc(pid) + "/stat");
  if (!text) return std::nullopt;
  const auto end_of_name = text->rfind(')');
  if (end_of_name == std::string::npos) return std::nullopt;
  std::istringstream rest(text->substr(end_of_name + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;  // fields[0] is the state, the third field of the file
}

}  // namespace

std::optional<bool> blocked_in_untimed_poll(pid_t pid) {
  const auto tids = threads(pid);
  if (!tids || tids->empty()) return std::nullopt;
  bool polling = false;
  for (const auto& tid : *tids) {
    // "running", or the system call's number and its arguments in hex.
    const auto text = read_text(proc(pid) + "/task/" + tid + "/syscall");
    if (!text) return false;  // a thread that just ended; look again
    std::istringstream fields(*text);
    long number = -1;
    if (!(fields >> number) || number < 0) return false;
    std::vector<unsigned long long> args;
    for (std::string arg; args.size() < 3 && fields >> arg;)
      args.push_back(std::stoull(arg, nullptr, 16));
    if (args.size() < 3) continue;
#ifdef SYS_poll
    if (number == SYS_poll && static_cast<int>(args[2] & 0xFFFFFFFFU) < 0) polling = true;
#endif
    if (number == SYS_ppoll && args[2] == 0) polling = true;
  }
  return polling;
}

std::optional<unsigned long long> bytes_read(pid_t pid) {
  const auto text = read_text(proc(pid) + "/io");
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  for (std::string name; lines >> name;) {
    unsigned long long value = 0;
    if (!(lines >> value)) break;
    if (name == "rchar:") return value;
  }
  return std::nullopt;
}

std::optional<unsigned long long> cpu_ticks(pid_t pid) {
  const auto fields = stat_fields(pid);
  if (!fields || fields->size() < 13) return std::nullopt;
  return std::stoull((*fields)[11]) + std::stoull((*fields)[12]);  // utime, stime
}

std::optional<bool> stopped(pid_t pid) {
  const auto fields = stat_fields(pid);
  if (!fields || fields->empty()) return std::nullopt;
  return (*fields)[0] == "T";
}

}  // namespace e2e

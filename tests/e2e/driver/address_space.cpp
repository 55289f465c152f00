#include "address_space.h"

#include <unistd.h>

#include "messages.h"
#include "program_run.h"
#include "script.h"

namespace e2e {

namespace {

bool reaches_first_wait(rlim_t address_space) {
  RunOptions options;
  options.limits = {{RLIMIT_AS, address_space}};
  ProgramRun run(options);
  return play(run, {Show(kHandlerMessage), WaitQuietly()});
}

}  // namespace

std::optional<rlim_t> smallest_address_space_to_wait() {
  const auto page = static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  rlim_t enough = rlim_t{1} << 30;
  rlim_t too_little = rlim_t{1} << 20;
  if (!reaches_first_wait(enough) || reaches_first_wait(too_little)) return std::nullopt;
  while (enough - too_little > page) {
    const rlim_t middle = (too_little + (enough - too_little) / 2) / page * page;
    (reaches_first_wait(middle) ? enough : too_little) = middle;
  }
  return enough;
}

}  // namespace e2e

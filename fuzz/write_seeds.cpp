// Writes the fuzzer's seed corpus into the directory named by its argument: each known key
// sequence as a file of its own, and all of them one after another.
#include <cstdio>
#include <string>
#include <string_view>

#include "known_sequences.h"

namespace {

bool write_file(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string directory = argv[1];
  std::string all;
  int number = 0;
  for (std::string_view sequence : rt::terminal_keys::test_support::kKnownSequences) {
    char name[32];
    std::snprintf(name, sizeof name, "/known-%03d", number++);
    if (!write_file(directory + name, sequence)) {
      std::perror(name + 1);
      return 1;
    }
    all += sequence;
  }
  if (!write_file(directory + "/known-all", all)) {
    std::perror("known-all");
    return 1;
  }
  return 0;
}

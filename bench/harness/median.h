// The median that makes one figure of many samples.
#pragma once

#include <algorithm>
#include <vector>

namespace bench {

// The median of `samples` (not empty); the mean of the middle two for an even count.
template <typename T>
double median(std::vector<T> samples) {
  const std::size_t middle = samples.size() / 2;
  std::nth_element(samples.begin(), samples.begin() + middle, samples.end());
  const double upper = static_cast<double>(samples[middle]);
  if (samples.size() % 2 != 0) return upper;
  const double lower =
      static_cast<double>(*std::max_element(samples.begin(), samples.begin() + middle));
  return (lower + upper) / 2;
}

}  // namespace bench

// The name of a parameterized test's instance, for a table of cases: the `name` of its row, so that
// the test list and a failure say which case it is.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test_tables {

struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

}  // namespace test_tables

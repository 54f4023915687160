// Builds the precomputed tables once for every test.
#include <gtest/gtest.h>

#include "chess/board.h"

namespace {
class Tables_Environment : public ::testing::Environment {
 public:
  void SetUp() override { Board::precompute_tables(); }
};
}  // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new Tables_Environment);
  return RUN_ALL_TESTS();
}

// The correction history's rule: an entry moves toward the error it is
// given by a share growing with depth, never past it and never beyond its
// limit, and each side and pawn structure keeps its own entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "search/history.h"

namespace {

typedef Correction_History CH;

TEST(Correction_History, MovesTowardTheErrorWithoutPassingIt) {
  struct Case {
    int start, error, depth;
  } const cases[] = {
      {0, 20, 1},
      {0, -20, 1},
      {0, 20, 12},
      {0, -7, 30},
      {3000, 0, 5},
      {-3000, 25, 9},
      {CH::LIMIT * CH::GRAIN, -CH::LIMIT, 16},
      {100, 1, 0},
      {-5000, -5000, 8},
      {5000, 40000, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " toward " << c.error << " at depth " << c.depth);
    const int target = std::max(-CH::LIMIT, std::min(CH::LIMIT, c.error)) * CH::GRAIN;
    int16 entry = static_cast<int16>(c.start);
    int distance = std::abs(target - entry);
    for (int i = 0; i < 2000; i++) {
      CH::update(entry, c.error, c.depth);
      const int now = std::abs(target - entry);
      EXPECT_LE(now, distance);
      // Never past the target, always on the side it started from.
      EXPECT_GE((target - entry) * (target - c.start), 0);
      EXPECT_LE(std::abs(entry), CH::LIMIT * CH::GRAIN);
      distance = now;
    }
    // Repeated, the same error is learnt all but the rounding.
    EXPECT_LE(distance, CH::WEIGHT_SCALE);
  }
}

TEST(Correction_History, DeeperSearchesWeighMoreUpToACap) {
  auto after_one = [](int depth) {
    int16 entry = 0;
    CH::update(entry, 30, depth);
    return static_cast<int>(entry);
  };
  for (int d = 1; d < CH::MAX_WEIGHT - 1; d++) EXPECT_LT(after_one(d), after_one(d + 1)) << d;
  EXPECT_GT(after_one(0), 0);
  EXPECT_EQ(after_one(CH::MAX_WEIGHT), after_one(CH::MAX_WEIGHT + 40));
  // A single result never moves an entry by more than a share of the error.
  EXPECT_LE(after_one(60), 30 * CH::GRAIN * CH::MAX_WEIGHT / CH::WEIGHT_SCALE);
}

TEST(Correction_History, EachSideAndPawnStructureKeepsItsOwn) {
  static CH h;
  h.clear();
  const hash_t key = 0x9e3779b97f4a7c15ULL;
  for (int i = 0; i < 500; i++) CH::update(h.entry(WHITE, key), 12, 10);
  EXPECT_EQ(h.correction(WHITE, key), 12 - 1);  // approached from below, rounded toward zero
  EXPECT_EQ(h.correction(BLACK, key), 0);
  EXPECT_EQ(h.correction(WHITE, key + 1), 0);
  for (int i = 0; i < 500; i++) CH::update(h.entry(BLACK, key), -1000, 10);
  EXPECT_EQ(h.correction(BLACK, key), -CH::LIMIT);
  EXPECT_EQ(h.correction(WHITE, key), 12 - 1);
  h.clear();
  EXPECT_EQ(h.correction(WHITE, key), 0);
  EXPECT_EQ(h.correction(BLACK, key), 0);
}

}  // namespace

// The time manager on its own, on a clock of its own: the limits it sets
// for a move never reach past the clock, and the time it gives reacts to
// how settled the search is.
#include <gtest/gtest.h>

#include "search/time_manager.h"

namespace {

Search_Limits clock_limits(int64 time, int64 increment, int movestogo, int64 overhead) {
  Search_Limits l;
  l.time = time;
  l.increment = increment;
  l.movestogo = movestogo;
  l.overhead = overhead;
  return l;
}

// The longest time after which another iteration is still begun.
uint64 last_start(const Time_Manager &tm, int stable, int drop, double share) {
  uint64 t = 0;
  while (t <= tm.hard_limit() && tm.another_iteration(1000 + t, stable, drop, share)) t++;
  return t;
}

TEST(Time_Manager, TheLimitsOfAMoveStayWithinTheClock) {
  const int64 times[] = {
      1, 10, 29, 30, 31, 50, 100, 250, 1000, 3000, 10000, 60000, 600000, 7200000};
  const int64 increments[] = {0, 10, 100, 1000, 5000};
  const int moves_to_go[] = {0, 1, 2, 5, 40, 100};
  const int64 overheads[] = {0, 30, 100};
  for (int64 time : times)
    for (int64 increment : increments)
      for (int movestogo : moves_to_go)
        for (int64 overhead : overheads) {
          SCOPED_TRACE(::testing::Message() << "time " << time << " inc " << increment << " mtg "
                                            << movestogo << " overhead " << overhead);
          Time_Manager tm;
          tm.start(clock_limits(time, increment, movestogo, overhead), 1000);
          ASSERT_TRUE(tm.timed());
          EXPECT_FALSE(tm.fixed());
          EXPECT_GE(tm.soft_limit(), 1u);
          EXPECT_LE(tm.soft_limit(), tm.hard_limit());
          // The hard limit keeps the overhead back and, but for the last move
          // before a time control, most of the clock: the increment comes
          // only once the move is made.
          if (time > overhead + 1) {
            const int64 usable = time - overhead;
            const int64 share = movestogo == 1 ? 75 : 40;
            EXPECT_LE(static_cast<int64>(tm.hard_limit()) * 100, usable * share);
          }
          // No iteration is begun at the hard limit, however contested.
          EXPECT_FALSE(tm.another_iteration(1000 + tm.hard_limit(), 0, 1000, 0.0));
          EXPECT_TRUE(tm.past_hard(1000 + tm.hard_limit()));
          EXPECT_FALSE(tm.past_hard(1000 + tm.hard_limit() - 1));
        }
}

TEST(Time_Manager, AMoreContestedSearchIsGivenMoreTime) {
  Time_Manager tm;
  tm.start(clock_limits(10000, 100, 0, 30), 1000);
  // From most settled to most contested: the best move's age, the score's
  // fall and the share of the nodes under the best move, each alone and
  // then together.
  struct Case {
    int stable;
    int drop;
    double share;
  };
  const Case settled = {6, -20, 0.98};
  const Case plain = {2, 0, 0.75};
  const Case contested = {0, 80, 0.2};
  const uint64 s = last_start(tm, settled.stable, settled.drop, settled.share);
  const uint64 p = last_start(tm, plain.stable, plain.drop, plain.share);
  const uint64 c = last_start(tm, contested.stable, contested.drop, contested.share);
  EXPECT_LT(s, p);
  EXPECT_LT(p, c);
  EXPECT_LE(c, tm.hard_limit());
  EXPECT_GT(s, 0u);
  const Case one_at_a_time[] = {{0, 0, 0.75}, {2, 80, 0.75}, {2, 0, 0.2}};
  for (const Case &k : one_at_a_time) {
    SCOPED_TRACE(::testing::Message()
                 << "stable " << k.stable << " drop " << k.drop << " share " << k.share);
    EXPECT_GT(last_start(tm, k.stable, k.drop, k.share), p);
  }
  // Not knowing the share gives neither the most nor the least time.
  const uint64 unknown = last_start(tm, plain.stable, plain.drop, -1.0);
  EXPECT_GT(unknown, s);
  EXPECT_LT(unknown, c);
}

TEST(Time_Manager, AFixedTimeIsSpentToItsEndAndNoClockHasNoDeadline) {
  Search_Limits fixed;
  fixed.movetime = 500;
  fixed.overhead = 30;
  Time_Manager tm;
  tm.start(fixed, 1000);
  ASSERT_TRUE(tm.fixed());
  EXPECT_EQ(tm.hard_limit(), 470u);
  // However settled the search, the time is used up.
  EXPECT_TRUE(tm.another_iteration(1000 + 469, 20, -100, 1.0));
  EXPECT_FALSE(tm.another_iteration(1000 + 470, 0, 100, 0.0));

  Search_Limits none;
  none.infinite = true;
  none.time = 1000;
  tm.start(none, 1000);
  EXPECT_FALSE(tm.timed());
  EXPECT_FALSE(tm.past_hard(1000000));
  EXPECT_TRUE(tm.another_iteration(1000000, 20, -100, 1.0));
}

}  // namespace

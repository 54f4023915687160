// The strength limit: how a level on the Elo scale weakens the search (the
// nodes it may spend and the error in its choice), and the choice itself
// among the best lines the search found.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "base/common.h"
#include "search/search_limits.h"

class Strength_Limit {
 public:
  // The range of levels, measured against a reference ladder (README).
  static constexpr int MIN_ELO = 1350;
  static constexpr int MAX_ELO = 2400;
  // The top level searched with the hand evaluation; those above search with
  // the network.
  static constexpr int HAND_TOP = 1750;
  static constexpr int DEFAULT_ELO = 1500;
  // The lines searched to choose among while there is an error to draw.
  static constexpr int CANDIDATES = 4;

  Strength_Limit();

  bool enabled = false;
  int elo = DEFAULT_ELO;

  // The nodes a search at this level may spend.
  static uint64 nodes_for(int elo);
  // The spread, in centipawns, of the error added to each line's score.
  static int noise_for(int elo);
  // Whether a level searches with the network (the hand evaluation below).
  static bool uses_network(int elo);
  // The lines searched: CANDIDATES while the level draws an error, else one.
  static int lines_for(int elo);

  // The index of the line played, of lines (best first, at least one): each
  // score with an error drawn afresh, the highest then wins.
  std::size_t choose(const std::vector<Search_Result::Line> &lines);

 private:
  std::mt19937_64 generator;
};

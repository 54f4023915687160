// The strength limit.
#include "search/strength.h"

#include <algorithm>
#include <cmath>

namespace {

// Up to HAND_TOP the hand evaluation: its nodes at level 1400, and the
// levels over which they double.
const double NODES_AT_1400 = 4000.0;
const double ELO_PER_DOUBLING = 150.0;
// Above, the network: its nodes at level 2200 and the levels over which they
// double. A node of the network's search is worth far more, so its budget
// starts low again.
const double NETWORK_NODES_AT_2200 = 128000.0;
const double NETWORK_ELO_PER_DOUBLING = 150.0;
// The hand evaluation's error: its spread falls linearly towards nothing at
// this level (36 centipawns at HAND_TOP).
const int NOISE_ZERO_ELO = 2300;
const int NOISE_ELO_PER_CP = 15;
// The network's error falls on from there to nothing at this level; above
// it a level plays its search's best line.
const int NETWORK_NOISE_ZERO_ELO = 2100;
// Mates are compared as large scores: a level that sees a mate takes it
// nearly always, one that sees itself mated avoids it nearly always.
const Score DECISIVE = 2000;

}  // namespace

Strength_Limit::Strength_Limit() : generator(std::random_device{}()) {}

uint64 Strength_Limit::nodes_for(int elo) {
  const int e = std::max(MIN_ELO, std::min(MAX_ELO, elo));
  if (uses_network(e))
    return static_cast<uint64>(NETWORK_NODES_AT_2200 *
                               std::pow(2.0, (e - 2200) / NETWORK_ELO_PER_DOUBLING));
  return static_cast<uint64>(NODES_AT_1400 * std::pow(2.0, (e - 1400) / ELO_PER_DOUBLING));
}

bool Strength_Limit::uses_network(int elo) { return elo > HAND_TOP; }

int Strength_Limit::lines_for(int elo) { return noise_for(elo) > 0 ? CANDIDATES : 1; }

int Strength_Limit::noise_for(int elo) {
  const int e = std::max(MIN_ELO, std::min(MAX_ELO, elo));
  if (uses_network(e)) {
    const int at_top = (NOISE_ZERO_ELO - HAND_TOP) / NOISE_ELO_PER_CP;
    return std::max(0, (NETWORK_NOISE_ZERO_ELO - e) * at_top / (NETWORK_NOISE_ZERO_ELO - HAND_TOP));
  }
  return std::max(0, (NOISE_ZERO_ELO - e) / NOISE_ELO_PER_CP);
}

std::size_t Strength_Limit::choose(const std::vector<Search_Result::Line> &lines) {
  std::normal_distribution<double> error(0.0, std::max(1, noise_for(elo)));
  std::size_t chosen = 0;
  double best = -1e18;
  for (std::size_t i = 0; i < lines.size(); i++) {
    const Score s = std::max(-DECISIVE, std::min(DECISIVE, lines[i].score));
    const double v = s + (noise_for(elo) > 0 ? error(generator) : 0.0);
    if (v > best) {
      best = v;
      chosen = i;
    }
  }
  return chosen;
}

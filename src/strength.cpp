// The strength limit.
#include "strength.h"

#include <algorithm>
#include <cmath>

#include "search.h"

namespace {

// The nodes at level 1400, and the levels over which they double.
const double NODES_AT_1400 = 4000.0;
const double ELO_PER_DOUBLING = 150.0;
// The error's spread falls linearly to nothing at this level.
const int NOISE_ZERO_ELO = 2300;
const int NOISE_ELO_PER_CP = 15;
// Mates are compared as large scores: a level that sees a mate takes it
// nearly always, one that sees itself mated avoids it nearly always.
const Score DECISIVE = 2000;

}  // namespace

Strength_Limit::Strength_Limit() : generator(std::random_device{}()) {}

uint64 Strength_Limit::nodes_for(int elo) {
  const int e = std::max(MIN_ELO, std::min(MAX_ELO, elo));
  return static_cast<uint64>(NODES_AT_1400 * std::pow(2.0, (e - 1400) / ELO_PER_DOUBLING));
}

int Strength_Limit::noise_for(int elo) {
  const int e = std::max(MIN_ELO, std::min(MAX_ELO, elo));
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

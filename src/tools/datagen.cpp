// The training data generator: self-play of the default search, one game
// stream per thread, records buffered per game and appended whole.
#include "tools/datagen.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "base/util.h"
#include "chess/game_status.h"
#include "classic/classic_search.h"
#include "classic/threads.h"
#include "search/default_search.h"
#include "tools/training_data.h"
#include "tools/training_record.h"

namespace {

// Adjudication: a win once both sides' searches have scored the game at
// least this far for one side (or as a mate) for WIN_PLIES plies running; a
// draw once, after DRAW_FROM_PLY, they have scored it within DRAW_SCORE for
// DRAW_PLIES plies running.
const int WIN_SCORE = 2000;
// Plies alternate between the sides, so four running are two searches by each. Both must agree on
// who is winning.
const int WIN_PLIES = 4;
// Counted from the opening position with the random plies included, whatever move number the
// opening's FEN carries.
const int DRAW_FROM_PLY = 80;
const int DRAW_SCORE = 10;
const int DRAW_PLIES = 10;
// A game whose first search after the random plies scores it beyond this,
// either way, is dropped: its positions would teach little.
const int BALANCE_LIMIT = 400;
// The plies after the random ones whose positions are not written.
const int SKIPPED_PLIES = 8;
// A relative path, tried first from the working directory and then from the program's directory
// and its parents.
const char DEFAULT_OPENINGS[] = "tools/match/openings/brelmor-4k.epd";

// The keys of the positions written so far (record_key: the pieces and the
// side to move, as the record keeps them), shared by the game streams: a
// table of four-key buckets with no locks. It forgets old keys once full (a
// new key takes a slot of its bucket), so a run much longer than the table
// lets a few repeats through.
class Seen_Positions {
 public:
  explicit Seen_Positions(uint64 expected) {
    // The size is a power of two, as the mask needs, from 65536 up to 2^27 slots (1 GiB). It aims
    // at twice the expected keys: 100000 expected ask for 200000 and get 262144.
    uint64 n = 1 << 16;
    while (n < 2 * expected && n < (1ULL << 27)) n <<= 1;
    slots.reset(new std::atomic<uint64>[n]);
    for (uint64 i = 0; i < n; i++) slots[i].store(0, std::memory_order_relaxed);
    // Clearing the two low bits makes every index the start of a four-slot bucket, so bucket[3]
    // still lies inside the table.
    mask = (n - 1) & ~3ULL;
  }
  // True when key was not seen before (and remembers it).
  bool insert(uint64 key) {
    // Zero marks an empty slot, so a key of 0 is kept as 1.
    if (key == 0) key = 1;
    std::atomic<uint64> *bucket = &slots[key & mask];
    for (int i = 0; i < 4; i++) {
      // Relaxed order is enough because no other data hangs on a slot. Two streams inserting at
      // the same moment may overwrite one another; that costs a repeat let through, not a damaged
      // table.
      const uint64 k = bucket[i].load(std::memory_order_relaxed);
      if (k == key) return false;
      if (k == 0) {
        bucket[i].store(key, std::memory_order_relaxed);
        return true;
      }
    }
    // The bucket is full. The slot to replace comes from bits 60 and 61 of the key, which play no
    // part in choosing the bucket.
    bucket[(key >> 60) & 3].store(key, std::memory_order_relaxed);
    return true;
  }

 private:
  std::unique_ptr<std::atomic<uint64>[]> slots;
  uint64 mask;
};

// What all game streams share. It refers to the options and openings without owning them, so they,
// the file and the Run itself must last until every stream is joined.
struct Run {
  const Datagen_Options &options;
  const std::vector<Board> &openings;
  FILE *out;
  // Set when the run ends: by its limit, a write error or the caller's stop.
  // The searches in progress read it and end at once.
  std::atomic<bool> halt{false};
  std::mutex write_lock;
  uint64 games = 0, positions = 0;  // written, under write_lock
  std::atomic<uint64> dropped{0};
  bool write_failed = false;
  Seen_Positions seen;

  // The table is sized by the records to expect: the position limit, else 100 for each game, else
  // 2^24, which gives 2^25 slots.
  Run(const Datagen_Options &o, const std::vector<Board> &b, FILE *f)
      : options(o),
        openings(b),
        out(f),
        seen(o.positions ? o.positions
             : o.games   ? o.games * 100
                         : 1ULL << 24) {}

  // Appends a finished game's records, as many as the limit leaves room for.
  void write(const std::vector<Training_Record> &records) {
    std::lock_guard<std::mutex> guard(write_lock);
    // A game that finishes after the limit was reached is thrown away uncounted. This also keeps
    // the subtraction below from wrapping, as halt is set once positions reaches its limit.
    if (halt.load()) return;
    size_t n = records.size();
    // With a limit of 1000 and 980 written, a game of 45 records adds its first 20.
    if (options.positions) n = std::min<uint64>(n, options.positions - positions);
    if (n && fwrite(records.data(), TRAINING_RECORD_SIZE, n, out) != n) write_failed = true;
    // Flushing after each game hands its records to the system at once and shows a write error,
    // such as a full disk, while the run can still stop.
    if (fflush(out) != 0) write_failed = true;
    positions += n;
    games++;
    if (write_failed || (options.positions && positions >= options.positions) ||
        (options.games && games >= options.games))
      halt.store(true);
  }
};

// keys holds earlier positions only, and the 1 stands for the current one: two earlier occurrences
// make 3.
int repetitions(const std::vector<hash_t> &keys, hash_t key) {
  return 1 + static_cast<int>(std::count(keys.begin(), keys.end(), key));
}

// Lack of material is looked at only while game_status sees the game as going on, so a result it
// has found stands.
Status status_of(const Board &b, const std::vector<hash_t> &keys) {
  const Status s = game_status(b, repetitions(keys, b.hash));
  if (s == GAME_IN_PROGRESS && insufficient_material(b)) return GAME_DRAW;
  return s;
}

Record_Result record_result(Status s) {
  return s == GAME_WIN_WHITE   ? RECORD_WHITE_WON
         : s == GAME_WIN_BLACK ? RECORD_BLACK_WON
                               : RECORD_DRAW;
}

// Plays one game into records (its result in each). False when the game is
// dropped: it ended or went lopsided in its random plies, or the run halted.
bool play_game(Run &run, Default_Search &searcher, std::mt19937_64 &rng,
               std::vector<Training_Record> &records) {
  // The caller uses one vector for all its games, so records left by a dropped game must go first.
  records.clear();
  searcher.clear();
  Board b = run.openings[rng() % run.openings.size()];
  std::vector<hash_t> keys;
  for (int i = 0; i < run.options.random_plies; i++) {
    const std::vector<Move> moves = legal_moves(b);
    if (moves.empty()) return false;
    // The key goes in before the move is made. At the top of the loop below, keys therefore lacks
    // the current position, which repetitions() adds itself.
    keys.push_back(b.hash);
    b.apply(moves[rng() % moves.size()]);
  }
  int win_run = 0, win_side = 0, draw_run = 0;
  Search_Limits limits;
  limits.nodes = run.options.nodes;
  Status result = GAME_IN_PROGRESS;
  for (int searched = 0;; searched++) {
    result = status_of(b, keys);
    if (result != GAME_IN_PROGRESS) {
      // The random plies already ended the game, so there is nothing to record.
      if (searched == 0) return false;
      break;
    }
    const Search_Result r = searcher.search(b, keys, limits, run.halt);
    // Halting cuts the search short, so its score and move are not used and the whole unfinished
    // game is given up.
    if (run.halt.load() || r.best == NULL_MOVE) return false;
    const bool mate = is_mate(r.score);
    // The search scores for the side to move, the records for White: +150 with Black to move
    // becomes -150.
    const int white_score = b.to_move() == WHITE ? r.score : -r.score;
    if (searched == 0 && (mate || std::abs(r.score) > BALANCE_LIMIT)) {
      run.dropped++;
      return false;
    }
    const bool quiet = r.best.get_capture() == NULL_KIND && r.best.get_promote() == NULL_KIND;
    Training_Record rec;
    // insert() comes last because it remembers the key: a position turned down by an earlier test
    // must not count as seen. RECORD_DRAW is provisional, since the result is not known until the
    // game ends.
    if (searched >= SKIPPED_PLIES && quiet && !mate && !b.in_check(b.to_move()) &&
        pack_record(b, white_score, RECORD_DRAW, rec) && run.seen.insert(record_key(rec)))
      records.push_back(rec);
    // Adjudication by both sides' scores.
    const int ply = run.options.random_plies + searched;
    if (mate || std::abs(r.score) >= WIN_SCORE) {
      const int side = white_score > 0 ? 1 : -1;
      // A decisive score for the other side starts a new run at 1. Scores of 2100 and 2300 for
      // White, then 2500 for Black, give runs of 1, 2 and 1.
      win_run = side == win_side ? win_run + 1 : 1;
      win_side = side;
    } else {
      win_run = 0;
    }
    // One score outside the margin starts the count again. Since counting begins at ply 80, ply 89
    // is the earliest at which ten in a row can end the game.
    draw_run = ply >= DRAW_FROM_PLY && std::abs(r.score) <= DRAW_SCORE ? draw_run + 1 : 0;
    if (win_run >= WIN_PLIES) {
      result = win_side > 0 ? GAME_WIN_WHITE : GAME_WIN_BLACK;
      break;
    }
    if (draw_run >= DRAW_PLIES) {
      result = GAME_DRAW;
      break;
    }
    keys.push_back(b.hash);
    b.apply(r.best);
  }
  const Record_Result rr = record_result(result);
  // Every record gets the final result over the provisional one. The offset 26 must stay in step
  // with the layout pack_record writes.
  for (Training_Record &rec : records) rec.bytes[26] = rr;
  return true;
}

// The body of each thread: plays games until the run halts and writes those that were not dropped.
// The seed goes in as two halves because seed_seq works on 32-bit values. Each stream has a
// searcher with its own table of hash_mb, so memory grows with the number of threads.
void game_stream(Run &run, int index) {
  // Each stream its own generator, from the seed and the stream's number.
  std::seed_seq seq{static_cast<uint32>(run.options.seed),
                    static_cast<uint32>(run.options.seed >> 32),
                    static_cast<uint32>(index)};
  std::mt19937_64 rng(seq);
  Default_Search searcher(run.options.hash_mb);
  searcher.set_network(run.options.network);
  std::vector<Training_Record> records;
  while (!run.halt.load()) {
    if (play_game(run, searcher, rng, records)) run.write(records);
  }
}

void print_progress(const Run &run, uint64 games, uint64 positions, uint64 ms) {
  const double seconds = ms / 1000.0;
  const double rate = seconds > 0 ? positions / seconds : 0;
  // The time left at the rate so far, of positions or of games.
  double seconds_left = -1;
  // The position limit is used first when both are set. With 250000 of 1000000 positions after 100
  // s, 750000 * 100 / 250000 gives 300 s left. A value still at -1 prints as "-".
  if (run.options.positions && positions > 0)
    seconds_left = (run.options.positions - positions) * seconds / positions;
  else if (run.options.games && games > 0)
    seconds_left = (run.options.games - std::min(games, run.options.games)) * seconds / games;
  std::string left = "-";
  if (seconds_left >= 0) {
    // Split into hours, minutes and seconds: 3725 becomes 1h02m05s.
    const uint64 s = static_cast<uint64>(seconds_left);
    char buf[32];
    std::snprintf(buf,
                  sizeof buf,
                  "%lluh%02llum%02llus",
                  static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60),
                  static_cast<unsigned long long>(s % 60));
    left = buf;
  }
  std::fprintf(stderr,
               "datagen: %llu games  %llu positions  %.0f positions/s  %s left\n",
               static_cast<unsigned long long>(games),
               static_cast<unsigned long long>(positions),
               rate,
               left.c_str());
}

bool load_openings(const std::string &path, std::vector<Board> &openings, std::string &error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank lines and comments count too, so that the number in an error message matches the file.
    number++;
    const string_vector toks = tokenize(line);
    if (toks.empty() || toks[0][0] == '#') continue;
    // Each line is checked before from_fen builds a board from it. The first bad line ends the
    // load, and with it the run.
    const std::string problem = Board::fen_problem(toks, true);
    if (!problem.empty()) {
      error = path + ":" + std::to_string(number) + ": " + problem;
      return false;
    }
    openings.push_back(Board::from_fen(toks, true));
  }
  if (openings.empty()) {
    error = path + " holds no position";
    return false;
  }
  return true;
}

}  // namespace

// Loads the openings and checks the output file before a thread starts, so a failure there appends
// nothing. The calling thread then only watches for a stop and prints progress while the streams
// play. On failure it returns false with error set.
bool run_datagen(const Datagen_Options &options, const std::atomic<bool> &stop,
                 Datagen_Totals &totals, std::string &error) {
  std::vector<Board> openings;
  if (options.openings.empty())
    openings.push_back(Board::startpos());
  else if (!load_openings(options.openings, openings, error))
    return false;
  // A file of whole records stays one after what is appended.
  FILE *out = std::fopen(options.out.c_str(), "ab");
  if (!out) {
    error = "cannot write " + options.out;
    return false;
  }
  // Where a file opened for appending stands at first depends on the system, so the size is read
  // after moving to the end. A new file has size 0 and passes; 320 bytes are ten records, while
  // 330 would be refused.
  std::fseek(out, 0, SEEK_END);
  const long size = std::ftell(out);
  if (size < 0 || size % TRAINING_RECORD_SIZE != 0) {
    std::fclose(out);
    error = options.out + " is not a file of whole records; nothing was appended";
    return false;
  }
  // Say where the games start: a run that silently fell back to the start
  // position would give far less varied data than its owner meant.
  if (options.progress) {
    if (options.openings.empty())
      std::fprintf(stderr,
                   "datagen: no openings file; games start from the start position "
                   "(--openings FILE names one, else %s is looked for)\n",
                   DEFAULT_OPENINGS);
    else
      std::fprintf(
          stderr, "datagen: %zu openings from %s\n", openings.size(), options.openings.c_str());
  }
  Run run(options, openings, out);
  const uint64 start = now_ms();
  if (stop.load()) run.halt.store(true);
  std::vector<std::thread> streams;
  // std::thread copies its arguments, and a Run with its mutex and atomics cannot be copied, hence
  // std::ref.
  for (int i = 0; i < options.threads; i++) streams.emplace_back(game_stream, std::ref(run), i);
  uint64 last_report = start;
  while (!run.halt.load()) {
    // The streams watch run.halt, not the caller's stop, so this loop passes a stop on, within
    // about 50 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (stop.load()) run.halt.store(true);
    const uint64 now = now_ms();
    if (options.progress && now - last_report >= 5000) {
      last_report = now;
      uint64 games, positions;
      {
        // Both numbers are read under one lock so that they belong to the same moment. The lock
        // ends before printing, so a slow terminal does not hold up the streams.
        std::lock_guard<std::mutex> guard(run.write_lock);
        games = run.games;
        positions = run.positions;
      }
      print_progress(run, games, positions, now - start);
    }
  }
  // After the joins no other thread touches run, so its totals can be read without the lock.
  for (std::thread &t : streams) t.join();
  totals.games = run.games;
  totals.positions = run.positions;
  totals.dropped = run.dropped.load();
  totals.elapsed_ms = now_ms() - start;
  // Closing can still fail on buffered data, so it counts as a write error. The totals are filled
  // in by then, even when the run returns false.
  const bool closed = std::fclose(out) == 0;
  if (run.write_failed || !closed) {
    error = "writing " + options.out + " failed";
    return false;
  }
  if (options.progress) print_progress(run, run.games, run.positions, totals.elapsed_ms);
  return true;
}

namespace {

// Global because a signal handler takes no argument of ours. datagen_command passes it to
// run_datagen as the stop flag.
std::atomic<bool> interrupted{false};

// The signal that ended the run: its exit status is 128 and its number, as
// a shell gives (130 for SIGINT, 143 for SIGTERM).
std::atomic<int> interrupting_signal{0};

// Stores the number before the flag, so that whoever sees interrupted set also finds the signal. A
// handler may do very little, so the run itself ends elsewhere, through the stop flag.
extern "C" void on_interrupt(int sig) {
  interrupting_signal.store(sig);
  interrupted.store(true);
}

// The 8 plies and most defaults are plain text here and must be changed along with the code; the
// openings path, the balance limit and the default evaluation are filled in.
void datagen_usage(FILE *f) {
  std::fprintf(f,
               "Usage: brelmor datagen [options]\n"
               "       brelmor datagen --to-text IN.brd [OUT.txt]\n"
               "       brelmor datagen --stats IN.brd\n"
               "\n"
               "Plays self-play games of the default search and appends their positions,\n"
               "each with the search's score and the game's result, as 32-byte records.\n"
               "Positions in check, with a capture or promotion as the best move, with a\n"
               "mate score, or within 8 plies of the random moves are not written, nor\n"
               "a position written before. Ctrl-C drops the games in progress and keeps\n"
               "what was written.\n"
               "\n"
               "  --out FILE         file to append to (default brelmor.brd)\n"
               "  --positions N      stop after N records\n"
               "  --games N          stop after N games (without either: until Ctrl-C)\n"
               "  --nodes N          nodes of each search (default 5000)\n"
               "  --threads N        games played at once (default: the cores less one)\n"
               "  --openings FILE    EPD start positions, one picked at random per game\n"
               "                     (default %s if found, else the start position)\n"
               "  --random-plies N   random legal moves after the opening (default 6); a\n"
               "                     game then lost by more than %d cp is dropped\n"
               "  --seed N           seed of the random choices (default 1)\n"
               "  --hash MB          table of each game's search (default 16)\n"
               "  --eval nnue|hce    evaluate with the network or the hand evaluation\n"
               "                     (default %s)\n"
               "  --network FILE     evaluate with the network of FILE (implies --eval nnue)\n"
               "  --quiet            no progress lines\n"
               "\n"
               "  --to-text IN [OUT] write IN as text, \"<fen> | <score> | <result>\" a line\n"
               "                     (White's view), to OUT or standard output\n"
               "  --stats IN         print IN's record count, results, scores and repeats\n",
               DEFAULT_OPENINGS,
               BALANCE_LIMIT,
               Nnue::ON_BY_DEFAULT ? "nnue" : "hce");
}

bool file_exists(const std::string &path) { return std::ifstream(path).good(); }

// The default openings: beside the working directory, else beside the
// program (a build directory of the source tree, or an installed copy).
std::string find_default_openings() {
  if (file_exists(DEFAULT_OPENINGS)) return DEFAULT_OPENINGS;
  std::string dir = arg0 ? arg0 : "";
  const size_t slash = dir.rfind('/');
  // A program name without a slash tells nothing of its directory, so the search ends here and
  // games begin from the start position.
  if (slash == std::string::npos) return "";
  dir.erase(slash);
  // Tries the program's own directory and then up to three levels above it.
  for (int up = 0; up < 4; up++) {
    const std::string candidate = dir + "/" + DEFAULT_OPENINGS;
    if (file_exists(candidate)) return candidate;
    dir += "/..";
  }
  return "";
}

bool parse_count(const std::string &name, const std::string &text, uint64 max, uint64 &value,
                 std::string &error) {
  // Eighteen digits always fit in 64 bits, so the length test keeps the conversion from
  // overflowing. On failure value stays as it was.
  if (!all_digits(text) || text.size() > 18 || std::strtoull(text.c_str(), nullptr, 10) > max) {
    error = name + " needs a number from 0 to " + std::to_string(max) + ": " + text;
    return false;
  }
  value = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

}  // namespace

// Returns 0 on success, 1 when the run fails, 2 for a mistake in the arguments, and 128 plus the
// signal number after an interrupt. The two file modes are recognized only as the first argument.
int datagen_command(const std::vector<std::string> &args) {
  if (!args.empty() && (args[0] == "--to-text" || args[0] == "--stats")) {
    const bool text = args[0] == "--to-text";
    if (args.size() < 2 || args.size() > (text ? 3u : 2u)) {
      datagen_usage(stderr);
      return 2;
    }
    return text ? records_to_text(args[1], args.size() == 3 ? args[2] : "")
                : records_stats(args[1]);
  }
  Datagen_Options o;
  // hardware_concurrency may return 0 when the count is unknown; that, like a single core, gives
  // one thread.
  const unsigned cores = std::thread::hardware_concurrency();
  o.threads = cores > 1 ? static_cast<int>(cores) - 1 : 1;
  bool openings_given = false;
  std::string error;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string &a = args[i];
    if (a == "--help" || a == "-h") {
      datagen_usage(stdout);
      return 0;
    }
    if (a == "--quiet") {
      o.progress = false;
      continue;
    }
    // Checked first so that an unknown option is reported as such and not as lacking a value. A
    // new option with a value needs an entry here and a branch below.
    static const char *const with_values[] = {"--out",
                                              "--openings",
                                              "--positions",
                                              "--games",
                                              "--nodes",
                                              "--threads",
                                              "--random-plies",
                                              "--seed",
                                              "--eval",
                                              "--network",
                                              "--hash"};
    if (std::find(std::begin(with_values), std::end(with_values), a) == std::end(with_values)) {
      error = "unknown option " + a;
    } else if (i + 1 >= args.size()) {
      error = a + " needs a value";
    } else {
      const std::string &v = args[++i];
      uint64 n = 0;
      if (a == "--out") {
        o.out = v;
      } else if (a == "--openings") {
        o.openings = v;
        openings_given = true;
      } else if (a == "--positions") {
        if (parse_count(a, v, 1ULL << 40, n, error)) o.positions = n;
      } else if (a == "--games") {
        if (parse_count(a, v, 1ULL << 40, n, error)) o.games = n;
      } else if (a == "--nodes") {
        if (parse_count(a, v, 1ULL << 32, n, error)) o.nodes = n;
        // parse_count lets 0 through, so it is refused here, unless an error is already set, whose
        // message is kept.
        if (error.empty() && n == 0) error = "--nodes needs at least 1";
      } else if (a == "--threads") {
        if (parse_count(a, v, Search_Threads::MAX_THREADS, n, error))
          o.threads = static_cast<int>(n);
        if (error.empty() && n == 0) error = "--threads needs at least 1";
      } else if (a == "--random-plies") {
        if (parse_count(a, v, 100, n, error)) o.random_plies = static_cast<int>(n);
      } else if (a == "--seed") {
        if (parse_count(a, v, (1ULL << 60), n, error)) o.seed = n;
      } else if (a == "--eval") {
        if (v == "nnue" || v == "hce")
          o.network = v == "nnue";
        else
          error = "--eval is nnue or hce, not " + v;
      } else if (a == "--network") {
        // The file is handed over while the options are still being read. Options apply in order,
        // so of --eval and --network the later one decides whether the network is used.
        const std::string why = Nnue::use_file(v);
        if (why.empty())
          o.network = true;
        else
          error = "--network: " + why;
      } else if (a == "--hash") {
        if (parse_count(a, v, 4096, n, error)) o.hash_mb = static_cast<unsigned>(n);
        if (error.empty() && n == 0) error = "--hash needs at least 1";
      } else {
        error = "unknown option " + a;
      }
    }
    if (!error.empty()) {
      std::fprintf(stderr, "brelmor: datagen: %s (see brelmor datagen --help)\n", error.c_str());
      return 2;
    }
  }
  // Tests the flag and not the text, so that an empty --openings value asks for the start position
  // without a lookup.
  if (!openings_given) o.openings = find_default_openings();
  // Set only once the options are read; until then an interrupt simply ends the program.
  std::signal(SIGINT, on_interrupt);
  std::signal(SIGTERM, on_interrupt);
  Datagen_Totals totals;
  if (!run_datagen(o, interrupted, totals, error)) {
    std::fprintf(stderr, "brelmor: datagen: %s\n", error.c_str());
    return 1;
  }
  std::printf("%llu games %llu positions %llu ms %.0f positions/s (threads %d, nodes %llu)\n",
              static_cast<unsigned long long>(totals.games),
              static_cast<unsigned long long>(totals.positions),
              static_cast<unsigned long long>(totals.elapsed_ms),
              totals.elapsed_ms ? totals.positions * 1000.0 / totals.elapsed_ms : 0.0,
              o.threads,
              static_cast<unsigned long long>(o.nodes));
  // An interrupted run still prints its totals above, then reports the signal: 128 + 2 = 130 for
  // SIGINT.
  return interrupted.load() ? 128 + interrupting_signal.load() : 0;
}

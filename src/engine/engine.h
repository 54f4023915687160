// The engine: the game (the position and the positions before it), the two
// searches, the option values, the opening book and the clock. It prints
// nothing; the protocols (protocol/) read and set it and tell what it did.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chess/board.h"
#include "chess/game_status.h"
#include "chess/move.h"
#include "chess/syzygy.h"
#include "classic/classic_search.h"
#include "classic/threads.h"
#include "engine/book.h"
#include "engine/clock.h"
#include "eval/nnue.h"
#include "eval/phash.h"
#include "search/default_search.h"
#include "search/strength.h"

// What the default search tells while it runs, for the protocol to print:
// its lines of thinking, the strength limit's choice among its best lines
// (the best line's and the chosen one, which may be the same), and the poll
// between nodes (true: abort the search).
struct Think_Callbacks {
  std::function<void(const Search_Report &)> report;
  std::function<void(const Search_Result::Line &best, const Search_Result::Line &chosen)>
      strength_choice;
  std::function<bool()> poll;
};

// The classic search's answer: its move (NULL_MOVE for a position without
// one), the reply it expects, and whether it was aborted.
struct Classic_Answer {
  Move move = NULL_MOVE;
  Move reply = NULL_MOVE;
  bool aborted = false;
};

class Engine {
 public:
  Engine();
  Engine(const Engine &) = delete;
  Engine &operator=(const Engine &) = delete;

  // ---- The game ----
  Board board;
  // The game since the last new game or accepted set-up position: the
  // position before each move made, oldest first. Takeback returns to them;
  // the repetition record of every search is built from them.
  std::vector<Board> history;
  // False after a refused set-up position: moves are refused and the engine
  // stays still until the next new game or accepted set-up position.
  bool position_ok = true;
  // Chess960: X-FEN castling letters and castling written as the king taking
  // its rook.
  bool chess960 = false;

  // A move made (already checked legal).
  void play(const Move &m);
  // A new start position, with no game behind it.
  void start_position(const Board &b);
  // Plies taken back; false, and nothing changes, when the game has fewer.
  bool take_back(int plies);
  // The standard start position in the engine's notation.
  Board start_board() const;
  // Chess960 notation on or off, for the position and the game behind it.
  void set_chess960(bool on);
  // How often the current position stands in the game, itself included.
  int repetitions() const;
  Status status() const;
  // The classic search's repetition record from the game so far.
  void load_repetitions();

  // ---- The searches ----
  // The pawn table of the hand evaluation on the engine's thread: both
  // searches' main threads and the evaluation command share it.
  PHash pawn_table{MAIN_PAWN_ENTRIES};
  Classic_Search classic;
  // The Classic Search option: the classic search plays instead of the
  // default one.
  bool classic_search = false;
  // The default search, made when first used: a program that only benches
  // or answers --version never allocates its table.
  Default_Search &default_search();
  // The classic search's helper threads.
  Search_Threads classic_threads;
  // The most threads the Threads option takes.
  static const int MAX_THREADS = Search_Threads::MAX_THREADS;
  // The Classic Search option: the search in use, whose table alone is kept.
  void use_classic_search(bool on);
  // The Hash option: the table of the search in use at megabytes, the other
  // search's had at that size when it is used; false, and the table keeps
  // its size, when the size cannot be had.
  bool set_hash(unsigned megabytes);
  // The Threads option: threads for both searches; false, and the searches
  // keep as many as they had, when they cannot be started.
  bool set_threads(int n);
  int threads() const { return classic_threads.count(); }
  // The tables of the search in use mapped and touched, before a game's
  // clock runs.
  void prepare_tables();
  // A new game: the classic search forgets the last one (its table, its
  // repetition record, history and killers); the default search keeps its
  // table, which clear_hash empties.
  void new_game();
  // The Clear Hash option: both searches' tables emptied.
  void clear_hash();

  // Where the search in use stands, running or last run: when it began (0:
  // no search yet), its nodes and the depth it searches. The default search
  // also tells the moves it searches at the root and those left of its
  // iteration (counts_moves); the classic one does not count them.
  struct Progress {
    uint64 start = 0;
    uint64 nodes = 0;
    int depth = 0;
    bool counts_moves = false;
    int moves = 0;
    int moves_left = 0;
  };
  Progress progress();

  // The limits of the search running or last run; a ponder hit changes them.
  Search_Controls limits;
  // When the default search's last search began (0: none yet).
  uint64 search_start = 0;
  // One search of position by the default search under limits, stopped by
  // the stop flags; with the game's positions as its repetition record when
  // in_game. The strength limit, when on, spends its nodes and may choose
  // another of the best lines: the result's move and line are then that one.
  Search_Result think_default(const Board &position, bool in_game, Stop_Flags &stops,
                              const Think_Callbacks &callbacks);
  // The move pondered on was played: the search running goes on as the
  // engine's own, under the clock its limits give (the classic search's
  // deadline is set now; the default search takes the ponder hit flag).
  // False when no pondering search runs.
  bool ponder_hit();
  // One search of position by the classic search under limits, stopped by
  // the stop flags; it tells its thinking and polls through callbacks. It
  // knows no ponder hit (it ponders as an analysis and is given its deadline
  // when the hit comes) and no searchmoves.
  Classic_Answer think_classic(const Board &position, bool in_game, const Stop_Flags &stops,
                               const Classic_Callbacks &callbacks);

  // ---- Option values ----
  // The size the Hash option asked for last, in MB: the table of the search
  // in use has it; the other search's table is had at it when it is used.
  unsigned hash_mb = DEFAULT_SEARCHER_HASH_MB;
  // The Use NNUE option: the default search evaluates with the network.
  bool use_nnue = Nnue::ON_BY_DEFAULT;
  // The number of best lines the default search reports.
  int multipv = 1;
  // The strength limit (UCI_LimitStrength, UCI_Elo) of the default search.
  Strength_Limit strength;
  // Pondering: whether the engine thinks on the opponent's time.
  bool ponder = false;
  // The tablebases (SyzygyPath) and how the default search probes them
  // (SyzygyProbeDepth, Syzygy50MoveRule, SyzygyProbeLimit).
  Tablebases tablebases;
  Tablebase_Settings tablebase_settings;

  // ---- The opening book ----
  // Whether the engine plays from it (OwnBook), the file (Book File; empty
  // for none), and the random source of its picks. The file is opened when
  // it is named, or at the first move it is wanted for; book_file_tried says
  // that has happened, so that a file that cannot be used is reported once.
  bool own_book = true;
  std::string book_file;
  bool book_file_tried = false;
  Opening_Book book;
  Book_Random book_random;
  // The Book File option: the book of path ("" or "<empty>" for none),
  // opened now. Returns what keeps it from being used, empty when it is open
  // or none is named.
  std::string set_book_file(const std::string &path);
  // A move of the book for the position, NULL_MOVE when there is none, the
  // book is off or the position was refused. A book named but not yet
  // opened is opened first; problem is then what keeps it from being used
  // (once: it is not tried again), and empty otherwise.
  Move book_move(std::string &problem);

  // ---- The clock ----
  // The game's clock settings: each search of the engine's move takes its
  // limits from them.
  Clock_Settings clock;

 private:
  std::unique_ptr<Default_Search> default_searcher;
};

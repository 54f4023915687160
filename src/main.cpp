// Program entry: the command-line options, start-up and the top-level error report.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "chess/syzygy.h"
#include "engine/engine.h"
#include "eval/nnue.h"
#include "protocol/session.h"
#include "tools/bench.h"
#include "tools/datagen.h"

namespace {

void usage(FILE *f) {
  fprintf(
      f,
      "Usage: brelmor [--help | --version | bench [--classic | --hce | --nnue] [depth [threads]]\n"
      "               | datagen [options] | tbprobe path]\n"
      "\n"
      "Without arguments, reads commands from standard input (type help for the list).\n"
      "\n"
      "  bench [--classic | --hce | --nnue] [depth [threads]]\n"
      "                 search a fixed set of positions to depth (default %d, or %d\n"
      "                 with --classic) with threads threads (default 1) and print\n"
      "                 the node count of each and \"<nodes> nodes <nps> nps\" at the\n"
      "                 end; the default search evaluates with the network\n"
      "                 (--nnue), or with the hand evaluation (--hce); --classic\n"
      "                 benches the classic search (Brelmor 1.1's)\n"
      "  datagen [options]\n"
      "                 play self-play games and write training data (see\n"
      "                 brelmor datagen --help)\n"
      "  tbprobe path   load the Syzygy tables of path (folders separated by ':')\n"
      "                 and print \"<wdl> <dtz>\" for each FEN read from standard\n"
      "                 input, \"- -\" for one not in the tables\n"
      "  --version      print the version and exit\n"
      "  --help         print this help and exit\n",
      BENCH_DEPTH,
      BENCH_DEPTH_CLASSIC);
}

// Probes the tables for each FEN of standard input (for comparisons with
// other readers); the load's messages go to standard error.
int tbprobe_command(const std::string &path) {
  Board::precompute_tables();
  std::vector<std::string> messages;
  Tablebases tb;
  tb.init(path, messages);
  for (const std::string &m : messages) fprintf(stderr, "%s\n", m.c_str());
  char line[512];
  while (fgets(line, sizeof line, stdin)) {
    const string_vector toks = tokenize(line);
    if (toks.empty()) continue;
    if (!Board::fen_problem(toks, false).empty()) {
      printf("- -\n");
      continue;
    }
    const Board b = Board::from_fen(toks, false);
    int wdl, dtz;
    if (tb.probe_wdl(b, wdl) && tb.probe_dtz(b, dtz))
      printf("%d %d\n", wdl, dtz);
    else
      printf("- -\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
#ifdef __GLIBC__
  // Every block of a megabyte or more is a mapping of its own, given back to
  // the system when it is freed. Left to itself the allocator raises that
  // threshold to the size of the last such block freed (a table resized, a
  // thread's pawn table gone with it), then serves the next ones from the
  // heap, whose top it keeps: a process that resizes its tables would grow.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  static char default_name[] = "brelmor";
  arg0 = argc > 0 && argv[0] ? argv[0] : default_name;
  int bench_depth = 0, bench_threads = 1;
  bool bench = false, bench_classic = false, bench_nnue = false;
  if (argc > 1) {
    const std::string option = argv[1];
    if (option == "--version" && argc == 2) {
      printf("Brelmor %s\n", BRELMOR_VERSION);
      return 0;
    }
    if ((option == "--help" || option == "-h") && argc == 2) {
      usage(stdout);
      return 0;
    }
    if (option == "datagen") {
      try {
        Board::precompute_tables();
        return datagen_command(std::vector<std::string>(argv + 2, argv + argc));
      } catch (const std::bad_alloc &) {
        fprintf(stderr, "Out of memory.\n");
        return 1;
      }
    }
    if (option == "tbprobe" && argc == 3) {
      try {
        return tbprobe_command(argv[2]);
      } catch (const std::bad_alloc &) {
        fprintf(stderr, "Out of memory.\n");
        return 1;
      }
    }
    // bench [--classic | --hce | --nnue] [depth [threads]], the flag anywhere
    // after bench, one flag at most.
    std::vector<std::string> args;
    bool flagged = false;
    for (int i = 2; i < argc; i++) {
      const std::string arg = argv[i];
      if (!flagged && (arg == "--classic" || arg == "--hce" || arg == "--nnue")) {
        flagged = true;
        bench_classic = arg == "--classic";
        bench_nnue = arg == "--nnue";
      } else {
        args.push_back(arg);
      }
    }
    if (!flagged) bench_nnue = Nnue::ON_BY_DEFAULT;
    if (option == "bench" && args.size() <= 2) {
      bench = true;
      if (args.size() == 2) {
        const std::string &t = args[1];
        bench_threads = all_digits(t) && t.size() <= 4 ? to_int(t) : 0;
        if (bench_threads < 1 || bench_threads > Engine::MAX_THREADS) {
          fprintf(stderr,
                  "brelmor: bench threads must be a number from 1 to %d: %s\n",
                  Engine::MAX_THREADS,
                  t.c_str());
          return 2;
        }
      }
      if (!args.empty()) {
        const std::string &d = args[0];
        bench_depth = all_digits(d) && d.size() <= 4 ? to_int(d) : 0;
        if (bench_depth < 1 || bench_depth > MAX_DEPTH) {
          fprintf(stderr,
                  "brelmor: bench depth must be a number from 1 to %d: %s\n",
                  MAX_DEPTH,
                  d.c_str());
          return 2;
        }
      }
    } else {
      usage(stderr);
      return 2;
    }
  }
  try {
    if (bench) {
      Board::precompute_tables();
      return run_bench(bench_depth, bench_threads, bench_classic, bench_nnue);
    }
    Board::precompute_tables();
    // The program's one engine (on the heap: the classic search's tables
    // make it megabytes) and the one session on it, reading standard input
    // and writing standard output.
    const std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    // Every line goes out as it is written: an interface waits for it.
    setvbuf(stdout, nullptr, _IONBF, 0);
    Session session(*engine, stdin, stdout);
    Session::start_clock_tick();
    session.cmd_loop();
  } catch (const std::string &message) {
    fprintf(stderr, "Caught exception at top level: %s\n", message.c_str());
    return 1;
  } catch (const std::bad_alloc &) {
    fprintf(stderr, "Out of memory.\n");
    return 1;
  } catch (const std::exception &e) {
    fprintf(stderr, "Cannot go on: %s\n", e.what());
    return 1;
  }
  return 0;
}

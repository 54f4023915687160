// Runs the engine program on a script and captures what it writes.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A fresh directory under the system's temporary folder (TMPDIR is honoured).
inline std::string make_temp_dir(const std::string &stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

struct Engine_Run {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when the program did not exit normally
};

inline std::string read_file(const std::string &path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Runs the engine with the shell command `feeder` writing its standard input
// through a pipe, waiting at most `timeout_s` seconds. The scratch folder
// `dir` receives the output and is removed afterwards.
inline Engine_Run run_fed_by(const std::string &feeder, const std::string &dir, int timeout_s,
                             const std::string &workdir) {
  Engine_Run r;
  std::string cmd = (workdir.empty() ? "" : "cd '" + workdir + "' && ") + feeder + " | timeout " +
                    std::to_string(timeout_s) + " " BRELMOR_BINARY " > " + dir + "/out 2> " +
                    dir + "/err";
  int rc = std::system(cmd.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = read_file(dir + "/out");
  r.err = read_file(dir + "/err");
  std::filesystem::remove_all(dir);
  return r;
}

// Feeds `script` on standard input (a pipe, never a terminal).
inline Engine_Run run_engine(const std::string &script, int timeout_s = 120,
                             const std::string &workdir = "") {
  const std::string d = make_temp_dir("brelmor-test");
  if (d.empty()) return Engine_Run();
  std::ofstream(d + "/in") << script;
  return run_fed_by("cat '" + d + "/in'", d, timeout_s, workdir);
}

inline std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) lines.push_back(line);
  return lines;
}

// One piece of paced input: sent after `after_moves` "move" lines have come
// from the engine (waiting up to a minute), or, when that is negative, after a
// plain pause.
struct Step {
  std::string text;
  int after_moves = -1;
};

// Feeds the steps one after another through a pipe, waiting between them so
// that the engine idles and takes its turn, as it does under a real interface.
inline Engine_Run run_engine_steps(const std::vector<Step> &steps, double pause_s = 1.0,
                                   int timeout_s = 120, const std::string &workdir = "") {
  const std::string d = make_temp_dir("brelmor-test");
  if (d.empty()) return Engine_Run();
  std::string feeder = "(";
  for (size_t i = 0; i < steps.size(); i++) {
    const std::string file = d + "/chunk" + std::to_string(i);
    std::ofstream(file) << steps[i].text;
    if (steps[i].after_moves >= 0)
      feeder += "for i in $(seq 1200); do [ \"$(grep -c '^move ' '" + d + "/out')\" -ge " +
                std::to_string(steps[i].after_moves) + " ] && break; sleep 0.05; done; ";
    else if (i > 0)
      feeder += "sleep " + std::to_string(pause_s) + "; ";
    feeder += "cat '" + file + "'; ";
  }
  return run_fed_by(feeder + ")", d, timeout_s, workdir);
}

// The chunks one after another, with a plain pause between them.
inline Engine_Run run_engine_paced(const std::vector<std::string> &chunks, double pause_s = 1.0,
                                   int timeout_s = 120, const std::string &workdir = "") {
  std::vector<Step> steps;
  for (const std::string &c : chunks) steps.push_back({c, -1});
  return run_engine_steps(steps, pause_s, timeout_s, workdir);
}

// The lines of `text` that begin with `prefix`.
inline std::vector<std::string> lines_starting(const std::string &text, const std::string &prefix) {
  std::vector<std::string> found;
  for (const std::string &l : lines_of(text))
    if (l.rfind(prefix, 0) == 0) found.push_back(l);
  return found;
}

// The engine program on a pair of pipes, answered line by line.
class Engine_Pipe {
 public:
  Engine_Pipe() {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[1]);
      close(from_child[0]);
      execl(BRELMOR_BINARY, BRELMOR_BINARY, static_cast<char *>(nullptr));
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    signal(SIGPIPE, SIG_IGN);
  }

  bool send(const std::string &text) {
    return write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  // The next line; false at end of output or after wait_ms without one.
  bool line(std::string &l, int wait_ms = 60000) {
    for (;;) {
      size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        l = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return true;
      }
      struct pollfd p = {out_, POLLIN, 0};
      if (poll(&p, 1, wait_ms) <= 0) return false;
      char chunk[4096];
      ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Lines up to the answer of a ping, which is not included.
  bool until_pong(std::vector<std::string> &lines) {
    const std::string pong = "pong " + std::to_string(++pings_);
    if (!send("ping " + std::to_string(pings_) + "\n")) return false;
    lines.clear();
    std::string l;
    while (line(l)) {
      if (l == pong) return true;
      lines.push_back(l);
    }
    return false;
  }

  // The exit status after the end of input.
  int finish() {
    close(in_);
    std::string l;
    while (line(l)) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, pings_ = 0;
  std::string buffer_;
};

// Runs the engine program on a script and captures what it writes.
#pragma once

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
// from the engine (waiting up to a minute), or once a line matching the
// extended regular expression `after_line` has come (waiting as long as the
// run may last), or, when neither is given, after a plain pause.
struct Step {
  std::string text;
  int after_moves = -1;
  std::string after_line = "";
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
    else if (!steps[i].after_line.empty())
      feeder += "for i in $(seq " + std::to_string(timeout_s * 10) + "); do grep -qE '" +
                steps[i].after_line + "' '" + d + "/out' && break; sleep 0.1; done; ";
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

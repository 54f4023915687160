// Runs the engine program and talks to it the way an interface does: through
// pipes (or a terminal), with a time limit on every wait. No shell is
// involved, so paths with blanks or quotes in them need no care.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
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

inline std::string read_file(const std::string &path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) lines.push_back(line);
  return lines;
}

// The lines of `text` that begin with `prefix`.
inline std::vector<std::string> lines_starting(const std::string &text, const std::string &prefix) {
  std::vector<std::string> found;
  for (const std::string &l : lines_of(text))
    if (l.rfind(prefix, 0) == 0) found.push_back(l);
  return found;
}

// What a finished run left behind.
struct Engine_Run {
  std::string out;
  std::string err;
  int status = -1;    // exit status, or -1 when the program did not exit normally
  std::string fault;  // why the run was cut short (a time limit, early end); empty when it was not
};

// The engine program as a child process. Its standard input is written and
// its standard output and standard error are read together, so that neither
// side can block the other on a full pipe. Every wait has a time limit; when
// one runs out, or the output ends before what was waited for came, the wait
// returns false and fault() says why. The child is killed when the object
// goes away.
class Engine_Process {
 public:
  using Clock = std::chrono::steady_clock;

  Engine_Process() = default;
  Engine_Process(const Engine_Process &) = delete;
  Engine_Process &operator=(const Engine_Process &) = delete;
  ~Engine_Process() { kill_child(); }

  // Starts `binary` with `args` in `workdir` (the current folder when
  // empty), on a pseudo-terminal instead of pipes when `terminal` is set;
  // there standard error shares the terminal with standard output.
  bool start(const std::string &binary, const std::string &workdir = "", bool terminal = false,
             const std::vector<std::string> &args = {}) {
    std::vector<char *> argv{const_cast<char *>(binary.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    signal(SIGPIPE, SIG_IGN);  // a write to an engine that has ended fails instead
    int to_child[2] = {-1, -1}, from_child[2] = {-1, -1}, err_child[2] = {-1, -1};
    if (terminal) {
      pid_ = forkpty(&in_, nullptr, nullptr, nullptr);
      out_ = in_;
    } else {
      if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0 ||
          pipe2(err_child, O_CLOEXEC) != 0)
        return failed("no pipes for the engine");
      pid_ = fork();
    }
    if (pid_ < 0) return failed("the engine could not be started");
    if (pid_ == 0) {
      signal(SIGPIPE, SIG_DFL);
      if (!terminal) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        dup2(err_child[1], 2);
      }
      if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(126);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    if (!terminal) {
      close(to_child[0]);
      close(from_child[1]);
      close(err_child[1]);
      in_ = to_child[1];
      out_ = from_child[0];
      err_ = err_child[0];
    }
    fcntl(in_, F_SETFL, fcntl(in_, F_GETFL) | O_NONBLOCK);
    terminal_ = terminal;
    return true;
  }

  pid_t pid() const { return pid_; }
  const std::string &out() const { return out_text_; }
  const std::string &err() const { return err_text_; }
  const std::string &fault() const { return fault_; }
  bool output_ended() const { return out_ < 0; }

  // Writes `text` to the engine's input, reading its output meanwhile; false
  // when the engine has ended before it took all of it, or on a fault.
  bool send(const std::string &text, double timeout_s = 60) {
    note_pings(text);
    pending_ += text;
    return wait_until(
               [&] {
                 if (in_ < 0 && !pending_.empty()) drop_input();
                 return pending_.empty();
               },
               timeout_s,
               "room in the engine's input") &&
           !input_closed_;
  }

  // Waits until done() holds; done() sees the output as it grows.
  bool wait_until(const std::function<bool()> &done, double timeout_s, const std::string &what) {
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(timeout_s));
    for (;;) {
      if (done()) return true;
      if (!fault_.empty()) return false;
      if (out_ < 0 && err_ < 0)
        return failed("the engine's output ended while waiting for " + what);
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return failed("no " + what + " within " + seconds(timeout_s));
      if (!pump(static_cast<int>(left))) return false;
    }
  }

  // Waits until `count` lines starting with `prefix` have come in all.
  bool wait_for_lines(const std::string &prefix, size_t count, double timeout_s) {
    return wait_until([&] { return count_lines(prefix) >= count; },
                      timeout_s,
                      std::to_string(count) + " lines \"" + prefix + "...\"");
  }

  // Waits until a whole output line matches `pattern` (searched in the line,
  // so that ^ and $ stand for its ends).
  bool wait_for_match(const std::regex &pattern, double timeout_s, const std::string &what) {
    size_t scanned = 0;
    return wait_until(
        [&] {
          for (size_t nl; (nl = out_text_.find('\n', scanned)) != std::string::npos;
               scanned = nl + 1)
            if (std::regex_search(out_text_.substr(scanned, nl - scanned), pattern)) return true;
          return false;
        },
        timeout_s,
        what);
  }

  size_t count_lines(const std::string &prefix) const {
    size_t n = out_text_.rfind(prefix, 0) == 0 ? 1 : 0;
    for (size_t p = out_text_.find("\n" + prefix); p != std::string::npos;
         p = out_text_.find("\n" + prefix, p + 1))
      n++;
    return n;
  }

  // The next output line not yet taken with line().
  bool line(std::string &l, double timeout_s = 60) {
    size_t nl = std::string::npos;
    if (!wait_until([&] { return (nl = out_text_.find('\n', read_)) != std::string::npos; },
                    timeout_s,
                    "output line"))
      return false;
    l = out_text_.substr(read_, nl - read_);
    read_ = nl + 1;
    return true;
  }

  // The next output line not yet taken, when one comes within timeout_s; a
  // wait that runs out is no fault here, for polling.
  bool try_line(std::string &l, double timeout_s) {
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(timeout_s));
    for (;;) {
      const size_t nl = out_text_.find('\n', read_);
      if (nl != std::string::npos) {
        l = out_text_.substr(read_, nl - read_);
        read_ = nl + 1;
        return true;
      }
      if (!fault_.empty() || (out_ < 0 && err_ < 0)) return false;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      if (!pump(static_cast<int>(left))) return false;
    }
  }

  // Sends "ping N" and waits for "pong N". As the engine answers its input in
  // order, the engine has then dealt with everything sent before. Gives the
  // lines between (those not yet taken with line()), without the pong. N is
  // never one that the caller has sent in a ping of its own. `text` goes
  // first in the same write, so that the engine does not find its input
  // empty, and take its turn, between the two.
  bool until_pong(std::vector<std::string> &lines, double timeout_s = 60,
                  const std::string &text = "") {
    note_pings(text);
    do ++pings_;
    while (callers_pings_.count(std::to_string(pings_)));
    const std::string pong = "pong " + std::to_string(pings_);
    lines.clear();
    const std::string ping = "ping " + std::to_string(pings_);
    if (!send(text + ping + "\n", timeout_s))
      return failed("the engine ended before it read " + ping);
    bool answered = false;
    return wait_until(
        [&] {
          for (size_t nl; !answered && (nl = out_text_.find('\n', read_)) != std::string::npos;) {
            const std::string l = out_text_.substr(read_, nl - read_);
            if (l == pong) {
              pong_lines_.push_back(read_);
              answered = true;
            } else {
              lines.push_back(l);
            }
            read_ = nl + 1;
          }
          return answered;
        },
        timeout_s,
        pong);
  }

  bool sync(double timeout_s = 60) {
    std::vector<std::string> ignored;
    return until_pong(ignored, timeout_s);
  }

  // Drops the output already taken with line() and until_pong(), for long
  // runs that keep no record of it.
  void forget_taken() {
    out_text_.erase(0, read_);
    read_ = 0;
    pong_lines_.clear();
  }

  // The output with the answers to until_pong()'s own pings taken out.
  std::string out_without_pongs() const {
    std::string text;
    size_t from = 0;
    for (size_t at : pong_lines_) {
      text += out_text_.substr(from, at - from);
      from = out_text_.find('\n', at) + 1;
    }
    return text + out_text_.substr(from);
  }

  // Ends the input, reads the output to its end and waits for the exit;
  // kills the engine when that takes more than `timeout_s` seconds.
  Engine_Run finish(double timeout_s = 60) {
    const Clock::time_point t0 = Clock::now();
    auto left = [&] {
      return timeout_s - std::chrono::duration<double>(Clock::now() - t0).count();
    };
    if (fault_.empty() && send("", timeout_s) && !terminal_) {
      close(in_);
      in_ = -1;
    }
    if (fault_.empty())
      wait_until([&] { return out_ < 0 && err_ < 0; }, left(), "end of the engine's output");
    Engine_Run r;
    while (pid_ > 0) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
      } else if (done < 0 || left() <= 0 || !fault_.empty()) {
        failed("the engine did not exit within " + seconds(timeout_s));
        kill_child();
      } else {
        usleep(2000);
      }
    }
    close_all();
    r.out = out_without_pongs();
    r.err = err_text_;
    r.fault = fault_;
    return r;
  }

  // Kills the engine and keeps what it wrote up to then.
  Engine_Run stop() {
    kill_child();
    return finish(5);
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  bool terminal_ = false;
  int pings_ = 0;
  std::set<std::string> callers_pings_;
  bool input_closed_ = false;  // the engine ended before it read all its input
  std::string pending_, out_text_, err_text_, fault_;
  size_t read_ = 0;                 // start of the first line not taken with line()
  std::vector<size_t> pong_lines_;  // where the answers to our own pings start

  // The numbers of the caller's own pings, which until_pong() does not use.
  void note_pings(const std::string &text) {
    for (size_t p = 0; (p = text.find("ping ", p)) != std::string::npos; p += 5)
      if (p == 0 || text[p - 1] == '\n')
        callers_pings_.insert(text.substr(p + 5, text.find('\n', p) - p - 5));
  }

  static std::string seconds(double s) {
    std::ostringstream os;
    os.precision(3);
    os << s << " s";
    return os.str();
  }

  bool failed(const std::string &why) {
    if (fault_.empty()) fault_ = why;
    return false;
  }

  // The engine has ended or closed its input: what it did not read is lost.
  void drop_input() {
    pending_.clear();
    input_closed_ = true;
  }

  void kill_child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  void close_all() {
    if (in_ >= 0 && in_ != out_) close(in_);
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
    in_ = out_ = err_ = -1;
  }

  // One round of moving data: writes pending input and reads what came, or
  // waits up to `ms` milliseconds for either to be possible.
  bool pump(int ms) {
    struct pollfd p[3];
    nfds_t n = 0;
    const bool writing = !pending_.empty() && in_ >= 0;
    if (terminal_) {
      if (out_ >= 0) p[n++] = {out_, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
    } else {
      if (writing) p[n++] = {in_, POLLOUT, 0};
      if (out_ >= 0) p[n++] = {out_, POLLIN, 0};
      if (err_ >= 0) p[n++] = {err_, POLLIN, 0};
    }
    if (writing && n == 0) {
      drop_input();
      return true;
    }
    if (poll(p, n, ms) < 0) return errno == EINTR || failed("poll failed");
    for (nfds_t i = 0; i < n; i++) {
      if ((p[i].revents & POLLOUT) && writing) {
        const ssize_t w = write(in_, pending_.data(), pending_.size());
        if (w > 0)
          pending_.erase(0, static_cast<size_t>(w));
        else if (errno != EAGAIN && errno != EINTR)
          drop_input();
      } else if ((p[i].revents & POLLERR) && p[i].fd == in_ && !terminal_) {
        drop_input();
      }
      if (p[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        if (p[i].fd != out_ && p[i].fd != err_) continue;
        char chunk[65536];
        const ssize_t got = read(p[i].fd, chunk, sizeof chunk);
        if (got > 0) {
          (p[i].fd == out_ ? out_text_ : err_text_).append(chunk, static_cast<size_t>(got));
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
          // End of output; on a terminal, reading fails once the child has gone.
          close(p[i].fd);
          if (p[i].fd == out_) {
            if (terminal_) in_ = -1;
            out_ = -1;
          } else {
            err_ = -1;
          }
        }
      }
    }
    return true;
  }
};

// One piece of input for run_engine_steps. The first is sent at once; each
// later one once an output line matching the extended regular expression
// `after_line` has come, when that is given; else once `after_moves` "move"
// lines have come from the engine in all, or, when that is AFTER_PONG, once
// the engine has answered a ping sent after the previous piece. The ping is
// written on its own, after the piece, so that the engine may find its input
// empty and take its turn first, as it does under an interface; as the engine
// answers in order, its output up to the pong is then complete: it did not
// move unless it printed so. A line wait suits a search that no ping may
// interrupt, such as playself, whose end is only known by its output.
constexpr int AFTER_PONG = -1;
struct Step {
  std::string text;
  int after_moves = AFTER_PONG;
  std::string after_line = "";
};

// The runners the tests use; they report a fault of the run as a test failure.
#ifdef BRELMOR_BINARY
#include <gtest/gtest.h>

inline Engine_Run finish_run(Engine_Process &e, double timeout_s, const std::string &what) {
  Engine_Run r = e.finish(timeout_s);
  auto tail = [](const std::string &t) {
    return t.size() > 3000 ? "..." + t.substr(t.size() - 3000) : t;
  };
  if (!r.fault.empty())
    ADD_FAILURE() << "engine run cut short: " << r.fault << "\n  after " << tail(what)
                  << "\n  output so far:\n"
                  << tail(r.out);
  return r;
}

// Feeds `script` on standard input (a pipe, never a terminal) and collects the
// output; the run may take `timeout_s` seconds in all.
inline Engine_Run run_engine(const std::string &script, int timeout_s = 120,
                             const std::string &workdir = "") {
  // The engine may end (QUIT, an error) before it has read all of the script.
  const Engine_Process::Clock::time_point t0 = Engine_Process::Clock::now();
  Engine_Process e;
  if (e.start(BRELMOR_BINARY, workdir)) e.send(script, timeout_s);
  const double spent = std::chrono::duration<double>(Engine_Process::Clock::now() - t0).count();
  return finish_run(e, std::max(timeout_s - spent, 1.0), "the script:\n" + script);
}

// Feeds the steps one after another, waiting before each as the step says,
// so that the engine idles and takes its turn as it does under a real
// interface. The pings the runner sends are not in the output it returns.
// With `pause_s` above zero, a plain pause follows each ping's answer, for
// the rare test that needs clock time to pass.
inline Engine_Run run_engine_steps(const std::vector<Step> &steps, double pause_s = 0,
                                   int timeout_s = 120, const std::string &workdir = "") {
  Engine_Process e;
  const Engine_Process::Clock::time_point t0 = Engine_Process::Clock::now();
  auto left = [&] {
    return timeout_s - std::chrono::duration<double>(Engine_Process::Clock::now() - t0).count();
  };
  std::string sent;
  if (e.start(BRELMOR_BINARY, workdir)) {
    for (size_t i = 0; i < steps.size(); i++) {
      bool ready = true;
      if (i > 0 && !steps[i].after_line.empty()) {
        ready = e.wait_for_match(std::regex(steps[i].after_line, std::regex::extended),
                                 left(),
                                 "a line matching " + steps[i].after_line);
      } else if (i > 0 && steps[i].after_moves >= 0) {
        ready = e.wait_for_lines("move ", static_cast<size_t>(steps[i].after_moves), left());
      } else if (i > 0) {
        ready = e.sync(left());
        if (ready && pause_s > 0) usleep(static_cast<useconds_t>(pause_s * 1e6));
      }
      if (!ready) break;
      sent += steps[i].text;
      if (!e.send(steps[i].text, left())) {
        ADD_FAILURE() << "the engine ended before it read:\n" << steps[i].text;
        break;
      }
    }
  }
  return finish_run(e, std::max(left(), 1.0), "the input:\n" + sent);
}

// The chunks one after another, each once the engine has dealt with the one before.
inline Engine_Run run_engine_paced(const std::vector<std::string> &chunks, double pause_s = 0,
                                   int timeout_s = 120, const std::string &workdir = "") {
  std::vector<Step> steps;
  for (const std::string &c : chunks) steps.push_back({c, AFTER_PONG});
  return run_engine_steps(steps, pause_s, timeout_s, workdir);
}
#endif

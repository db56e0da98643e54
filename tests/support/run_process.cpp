/*
 * Starts a child with fork and exec, redirects its output, waits for it and turns its wait status
 * into one number. Standard error goes to a temporary file in both variants, and so does standard
 * output in the plain one, so a child with much to say never blocks on an unread pipe. A
 * pseudo-terminal has a limited buffer, so the terminal variant must read and wait by turns.
 */
#include "tests/support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char **environ;

namespace lftest {

namespace {

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

} // namespace

ProcessResult runProcess(const std::string &program, const std::vector<std::string> &args,
                         const std::string &dir, const std::vector<std::string> &unset,
                         const std::vector<std::string> &set) {
  std::vector<std::string> env;
  for (char **e = environ; *e; e++) {
    bool drop = false;
    for (const std::string &name : unset)
      if (!std::strncmp(*e, name.c_str(), name.size()) && (*e)[name.size()] == '=')
        drop = true;
    for (const std::string &entry : set)
      if (!std::strncmp(*e, entry.c_str(), entry.find('=') + 1))
        drop = true;
    if (!drop)
      env.push_back(*e);
  }
  env.insert(env.end(), set.begin(), set.end());

  char out_path[] = "/tmp/lumarel-out-XXXXXX", err_path[] = "/tmp/lumarel-err-XXXXXX";
  const int out_fd = mkstemp(out_path), err_fd = mkstemp(err_path);
  ProcessResult result;
  std::vector<char *> argv{const_cast<char *>(program.c_str())};
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  // Pointers are taken only once env is complete, since growing it could move the strings.
  std::vector<char *> envp;
  for (std::string &e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (chdir(dir.c_str()) != 0)
      _exit(126);
    // The directory has already changed, so a relative program path is resolved against dir; PATH
    // is not searched.
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied from
    // the test process.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by signal 9 gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  close(out_fd);
  close(err_fd);
  result.out = slurp(out_path);
  result.err = slurp(err_path);
  unlink(out_path);
  unlink(err_path);
  return result;
}

ProcessResult runProcessOnTerminal(const std::string &program, const std::vector<std::string> &args,
                                   const std::string &dir) {
  char err_path[] = "/tmp/lumarel-err-XXXXXX";
  const int err_fd = mkstemp(err_path);
  int master = -1, slave = -1;
  ProcessResult result;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
    return result;
  std::vector<char *> argv{const_cast<char *>(program.c_str())};
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(master);
    dup2(slave, 1);
    dup2(err_fd, 2);
    if (chdir(dir.c_str()) != 0)
      _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(slave);
  // Read while the program runs, so that a full terminal buffer never holds it up.
  int status = 0;
  bool exited = false;
  for (;;) {
    // The 50 ms limit brings the loop back to waitpid even while the child is silent.
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        result.out.append(buffer, size_t(n));
        continue;
      }
    }
    // Tested only after a pass without data, so output still buffered when the child exits is
    // collected first. Breaking here also avoids a second wait for a child already reaped.
    if (exited)
      break;
    exited = waitpid(pid, &status, WNOHANG) == pid;
  }
  close(master);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  close(err_fd);
  result.err = slurp(err_path);
  unlink(err_path);
  return result;
}

} // namespace lftest

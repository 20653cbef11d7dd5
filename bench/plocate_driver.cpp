// Times plocate's queries for bench/wellhead.py without an interpreter in the way: one query
// a line on standard input ("S TEXT" a substring, "C TEXT" the same without letter case),
// each run as `plocate -d DB -b -l LIMIT [-i] -- TEXT`, its output read to the end; one line
// per query on standard output: the milliseconds from the spawn to its exit, and the names
// it printed.
#include <spawn.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: plocate_driver PLOCATE DB LIMIT < queries\n");
    return 64;
  }
  char line[4096];
  while (fgets(line, sizeof line, stdin)) {
    line[strcspn(line, "\n")] = '\0';
    if (strlen(line) < 3) continue;
    char d[] = "-d", b[] = "-b", l[] = "-l", i[] = "-i", dashes[] = "--";
    char* args[10];
    int n = 0;
    args[n++] = argv[1];
    args[n++] = d;
    args[n++] = argv[2];
    args[n++] = b;
    args[n++] = l;
    args[n++] = argv[3];
    if (line[0] == 'C') args[n++] = i;
    args[n++] = dashes;
    args[n++] = line + 2;
    args[n] = nullptr;
    int out[2];
    if (pipe(out) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    double start = NowMs();
    pid_t pid;
    if (posix_spawn(&pid, argv[1], &actions, nullptr, args, environ) != 0) return 1;
    close(out[1]);
    char buffer[65536];
    long names = 0;
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) {
      for (ssize_t i = 0; i < got; ++i) names += buffer[i] == '\n';
    }
    close(out[0]);
    int status;
    waitpid(pid, &status, 0);
    printf("%.3f %ld\n", NowMs() - start, names);
    posix_spawn_file_actions_destroy(&actions);
  }
  return 0;
}

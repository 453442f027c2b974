// SPDX-License-Identifier: MIT
/* Times whole processes against a floor, in pairs, and reports medians.
 *
 *   proc_bench REPS LABEL COMMAND... [-- LABEL COMMAND...]...
 *
 * The first command is the floor. Each other command is timed against it in pairs: REPS pairs in a row, each
 * running the floor and the command once, the floor first in every other pair, standard output sent to
 * /dev/null, each run timed from spawn to exit. The report gives for each command the median over its pairs
 * of (time / floor's time in the same pair), which cancels most of the drift of a shared machine. A rotation
 * through all the commands instead puts other programs between the two runs of a ratio, and was seen to
 * report lower ratios than pairs of the same programs. Beside the time it gives the median number of
 * minor page faults a run took (from the child's resource usage): every page of its own that a run touches is
 * one, and where a change of layout adds a page to every start-up, the count shows it even when the time is
 * noise. The floor's time and faults are the medians over all its runs.
 *
 * Peak resident memory is measured in separate runs, since the kernel's figure for a spawned child also
 * counts the memory of the process it was forked from: each command is traced to its exit, where the high-
 * water mark of its own address space (VmHWM) is read before the address space goes away. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { kMaxCommands = 8 };

struct Command {
  const char* label;
  char** argv;
  double* seconds;
  double* minorFaults;
  long peakKiB;
};

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* Runs the command once and returns its time; its minor page faults go to *minorFaults. */
static double runOnce(struct Command* command, posix_spawn_file_actions_t* actions, double* minorFaults) {
  const double start = now();
  pid_t pid;
  if (posix_spawn(&pid, command->argv[0], actions, NULL, command->argv, environ) != 0) {
    perror(command->argv[0]);
    exit(1);
  }
  int status;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "%s: did not exit with status 0\n", command->label);
    exit(1);
  }
  const double seconds = now() - start;
  *minorFaults = (double)usage.ru_minflt;
  return seconds;
}

/* Runs the command under ptrace and returns its VmHWM in KiB, read when it stops on the way out. */
static long peakResidentKiB(struct Command* command) {
  const pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    exit(1);
  }
  if (pid == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    ptrace(PTRACE_TRACEME, 0, NULL, NULL);
    execve(command->argv[0], command->argv, environ);
    _exit(127);
  }
  long peak = -1;
  int status;
  waitpid(pid, &status, 0); /* stopped after exec */
  ptrace(PTRACE_SETOPTIONS, pid, NULL, (void*)(long)(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
  ptrace(PTRACE_CONT, pid, NULL, NULL);
  while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    int deliver = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      char path[64];
      char line[256];
      snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
      FILE* info = fopen(path, "r");
      while (info != NULL && fgets(line, sizeof line, info) != NULL) {
        if (strncmp(line, "VmHWM:", 6) == 0) peak = strtol(line + 6, NULL, 10);
      }
      if (info != NULL) fclose(info);
    } else {
      deliver = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, pid, NULL, (void*)(long)deliver);
  }
  return peak;
}

static int compareDoubles(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double median(double* values, int count) {
  qsort(values, (size_t)count, sizeof *values, compareDoubles);
  return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s REPS LABEL COMMAND... [-- LABEL COMMAND...]...\n", argv[0]);
    return 2;
  }
  const int reps = atoi(argv[1]);
  struct Command commands[kMaxCommands];
  int count = 0;
  for (int i = 2; i < argc && count < kMaxCommands;) {
    commands[count] = (struct Command){argv[i], &argv[i + 1], NULL, NULL, 0};
    int end = i + 1;
    while (end < argc && strcmp(argv[end], "--") != 0) ++end;
    argv[end < argc ? end : argc] = NULL;
    ++count;
    i = end + 1;
  }
  if (reps < 1 || count < 2) {
    fprintf(stderr, "%s: needs REPS of at least 1 and a command beside the floor\n", argv[0]);
    return 2;
  }
  /* The floor runs once in every pair, (count - 1) * REPS times; each other command REPS times. */
  const int floorRuns = (count - 1) * reps;
  for (int c = 0; c < count; ++c) {
    const size_t runs = (size_t)(c == 0 ? floorRuns : reps);
    commands[c].seconds = calloc(runs, sizeof(double));
    commands[c].minorFaults = calloc(runs, sizeof(double));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

  for (int c = 0; c < count; ++c) {
    double warmUpFaults;
    runOnce(&commands[c], &actions, &warmUpFaults); /* warm-up, not recorded */
    for (int r = 0; r < 3; ++r) {
      const long peak = peakResidentKiB(&commands[c]);
      if (peak > commands[c].peakKiB) commands[c].peakKiB = peak;
    }
  }
  double* ratios = calloc((size_t)count * (size_t)reps, sizeof(double));
  for (int c = 1; c < count; ++c) {
    for (int r = 0; r < reps; ++r) {
      const int floorRun = (c - 1) * reps + r;
      double floorSeconds;
      double seconds;
      if (r % 2 == 0) {
        floorSeconds = runOnce(&commands[0], &actions, &commands[0].minorFaults[floorRun]);
        seconds = runOnce(&commands[c], &actions, &commands[c].minorFaults[r]);
      } else {
        seconds = runOnce(&commands[c], &actions, &commands[c].minorFaults[r]);
        floorSeconds = runOnce(&commands[0], &actions, &commands[0].minorFaults[floorRun]);
      }
      commands[0].seconds[floorRun] = floorSeconds;
      commands[c].seconds[r] = seconds;
      ratios[c * reps + r] = seconds / floorSeconds;
    }
  }

  printf("%-22s %14s %16s %14s %12s\n", "command", "median time", "median ratio", "minor faults", "peak RSS");
  for (int c = 0; c < count; ++c) {
    const int runs = c == 0 ? floorRuns : reps;
    const double ratio = c == 0 ? 1.0 : median(&ratios[c * reps], reps);
    const double time = median(commands[c].seconds, runs);
    const double faults = median(commands[c].minorFaults, runs);
    printf("%-22s %11.3f ms %13.3f x %14.1f %8ld KiB\n", commands[c].label, time * 1e3, ratio, faults,
           commands[c].peakKiB);
  }
  return 0;
}

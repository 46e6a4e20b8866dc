// Runs a program and prints its peak resident memory, in kilobytes, as the
// kernel accounts it for the finished child ("peak_rss_kb N" on standard
// error); the program's own exit code is passed on.
//
// Benchmarks measure a command's memory through this launcher rather than
// spawning the command themselves: a child's peak includes the memory of
// the process it was forked from up to its exec, so a benchmark holding its
// generated files would count them against the command.  This launcher is
// small, and what it forks from is small.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "uso: peakrss PROGRAMA [ARGUMENTOS...]\n");
        return 2;
    }
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        std::perror(argv[1]);
        return 127;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 127;
    std::fprintf(stderr, "peak_rss_kb %ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

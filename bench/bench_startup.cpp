// Starting velmarin-cli: "catalogue" over the shipped catalogue, from the
// exec to the exit, against a Qt Core program that only makes its
// application object, both run alternately in the same benchmark.  The
// figures: the ratio of the two times, and each one's largest resident
// memory (the kernel's account of the finished child).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct TRun {
    double seconds = 0;
    long maxRssKb = 0;
    bool ok = false;
};

// One run of a program with its output thrown away.
TRun runOnce(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    TRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            run.maxRssKb = usage.ru_maxrss;
        }
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

void CatalogueStartAgainstQtCore(benchmark::State& state) {
    const std::vector<std::string> cli = {VELMARIN_CLI, "catalogue", "--config",
                                          VELMARIN_SHIPPED_ATLAS "/config.xml"};
    const std::vector<std::string> reference = {VELMARIN_STARTUP_REFERENCE};
    double cliTime = 0, referenceTime = 0;
    long cliRss = 0, referenceRss = 0;
    for (auto _ : state) {
        const TRun a = runOnce(cli);
        const TRun b = runOnce(reference);
        if (!a.ok || !b.ok) {
            state.SkipWithError("a program did not run");
            return;
        }
        cliTime += a.seconds;
        referenceTime += b.seconds;
        cliRss = std::max(cliRss, a.maxRssKb);
        referenceRss = std::max(referenceRss, b.maxRssKb);
    }
    const double n = double(state.iterations());
    state.counters["cli_ms"] = 1000 * cliTime / n;
    state.counters["qtcore_ms"] = 1000 * referenceTime / n;
    state.counters["ratio"] = referenceTime > 0 ? cliTime / referenceTime : 0;
    state.counters["cli_rss_mb"] = cliRss / 1024.0;
    state.counters["qtcore_rss_mb"] = referenceRss / 1024.0;
}
BENCHMARK(CatalogueStartAgainstQtCore)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

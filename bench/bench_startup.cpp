// Starting velmarin-cli: "catalogue" over the shipped catalogue, from the
// exec to the exit, against a Qt Core program that only makes its
// application object, both run alternately in the same benchmark.  The
// figures: the ratio of the two times, and each one's largest resident
// memory (the kernel's account of the finished child).  Also what loading
// GDAL and registering its drivers add to that reference, and the peak
// memory of the window with the largest election open against a Qt Widgets
// program showing one window.  GDAL comes in a module the programs load only
// for a geographic command: the "catalogue" start and the window's figures
// are without it, and the "--gdal" run of the window shows what loading it
// adds.  The shared libraries each program loads at start are counted as the
// dynamic loader lists them.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// The shared libraries a program loads before it runs (the dynamic loader's
// list, as ldd prints it), or -1.
int librariesAtStart(const std::string& program) {
    const std::string command = "LD_TRACE_LOADED_OBJECTS=1 '" + program + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    int lines = 0;
    for (int c; (c = fgetc(pipe)) != EOF;)
        lines += c == '\n';
    return pclose(pipe) == 0 ? lines : -1;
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
    state.counters["rss_ratio"] = referenceRss > 0 ? double(cliRss) / double(referenceRss) : 0;
    state.counters["cli_libs"] = librariesAtStart(VELMARIN_CLI);
    state.counters["qtcore_libs"] = librariesAtStart(VELMARIN_STARTUP_REFERENCE);
}
BENCHMARK(CatalogueStartAgainstQtCore)->Iterations(20)->Unit(benchmark::kMillisecond);

// The runs of each program, alternated, as times and peak memories.
struct TSeries {
    std::vector<std::string> argv;
    double seconds = 0;
    long maxRssKb = 0;
};

bool runSeries(benchmark::State& state, std::vector<TSeries>& series) {
    for (auto _ : state)
        for (TSeries& s : series) {
            const TRun run = runOnce(s.argv);
            if (!run.ok) {
                state.SkipWithError(("did not run: " + s.argv[0]).c_str());
                return false;
            }
            s.seconds += run.seconds;
            s.maxRssKb = std::max(s.maxRssKb, run.maxRssKb);
        }
    return true;
}

double ms(const TSeries& s, const benchmark::State& state) {
    return 1000 * s.seconds / double(state.iterations());
}

// What GDAL adds to the start of a Qt Core program: loading the library (and
// the libraries it needs), then registering its drivers, as ratios to the
// plain program's start and as the extra memory.
void GdalCostAgainstQtCore(benchmark::State& state) {
    std::vector<TSeries> s = {{{VELMARIN_STARTUP_REFERENCE}},
                              {{VELMARIN_STARTUP_REFERENCE_GDAL}},
                              {{VELMARIN_STARTUP_REFERENCE_GDAL, "--register"}}};
    if (!runSeries(state, s)) return;
    state.counters["qtcore_ms"] = ms(s[0], state);
    state.counters["gdal_loaded_ms"] = ms(s[1], state);
    state.counters["gdal_registered_ms"] = ms(s[2], state);
    state.counters["loaded_ratio"] = s[1].seconds / s[0].seconds;
    state.counters["registered_ratio"] = s[2].seconds / s[0].seconds;
    state.counters["load_extra_mb"] = (s[1].maxRssKb - s[0].maxRssKb) / 1024.0;
    state.counters["register_extra_mb"] = (s[2].maxRssKb - s[1].maxRssKb) / 1024.0;
    state.counters["gdal_libs"] = librariesAtStart(VELMARIN_STARTUP_REFERENCE_GDAL);
}
BENCHMARK(GdalCostAgainstQtCore)->Iterations(20)->Unit(benchmark::kMillisecond);

#ifdef VELMARIN_LARGEST_ELECTION
// The largest shipped election opened in its window (table loaded, map and
// chart shown), offscreen, without GDAL and with its module loaded and
// drivers registered,
// against a Qt Widgets program that shows one empty window: the peak
// memories and their ratio, and the time GDAL's registration adds.  Also
// the start of the atlas itself: the shipped atlas opened and the main
// window shown and painted once.
void LargestElectionAgainstQtWidgets(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<TSeries> s = {{{VELMARIN_WIDGETS_REFERENCE}},
                              {{VELMARIN_LARGEST_ELECTION}},
                              {{VELMARIN_LARGEST_ELECTION, "--gdal"}},
                              {{VELMARIN_WINDOW_START}}};
    if (!runSeries(state, s)) return;
    state.counters["widgets_rss_mb"] = s[0].maxRssKb / 1024.0;
    state.counters["election_rss_mb"] = s[1].maxRssKb / 1024.0;
    state.counters["election_gdal_rss_mb"] = s[2].maxRssKb / 1024.0;
    state.counters["rss_ratio"] = double(s[1].maxRssKb) / double(s[0].maxRssKb);
    state.counters["widgets_ms"] = ms(s[0], state);
    state.counters["election_ms"] = ms(s[1], state);
    state.counters["election_gdal_ms"] = ms(s[2], state);
    state.counters["election_libs"] = librariesAtStart(VELMARIN_LARGEST_ELECTION);
    state.counters["widgets_libs"] = librariesAtStart(VELMARIN_WIDGETS_REFERENCE);
    state.counters["window_start_rss_mb"] = s[3].maxRssKb / 1024.0;
    state.counters["window_start_ms"] = ms(s[3], state);
    state.counters["window_start_libs"] = librariesAtStart(VELMARIN_WINDOW_START);
}
BENCHMARK(LargestElectionAgainstQtWidgets)->Iterations(3)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();

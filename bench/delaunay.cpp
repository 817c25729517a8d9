// QZ_Geometry::Triangulate of 10^4, 10^5 and 10^6 uniform random points, and scipy.spatial.Delaunay
// of the same points (bench/delaunay_scipy.py, run by /usr/bin/python3 in the same run and timed by
// itself), reported as time ratios. KELMU_BENCH_POINTS caps the largest point count for a quick run.

#include "maps/delaunay.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Times QZ_Geometry::Triangulate at point counts that grow tenfold up to the limit from the
// environment, then has scipy triangulate the same points. Cloud() rebuilds a given size from a
// fixed seed, so the benchmark and the scipy run get equal input without sharing a buffer. Times
// travel to main through TimeReporter under the benchmark's name, and triangle counts through
// g_triangles under the point count. The limit falls back to 1000000 when the variable is unset,
// is not a number or is below 3, the fewest points that make a triangle.
int MaxPoints() {
    const char* env = std::getenv("KELMU_BENCH_POINTS");
    const int n = env ? std::atoi(env) : 1000000;
    return n > 2 ? n : 1000000;
}

// The seed is the same for every size, so a smaller cloud is the beginning of a larger one.
std::vector<QZ_Vector2D> Cloud(int n) {
    std::mt19937 gen(2024);
    std::uniform_real_distribution<double> uniform(0.0, 1000.0);
    std::vector<QZ_Vector2D> p;
    p.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // x is drawn in a statement of its own because C++ does not fix the order in which
        // function arguments are evaluated; with both draws in the call, x and y could change
        // places between compilers.
        const double x = uniform(gen);
        p.emplace_back(x, uniform(gen));
    }
    return p;
}

// Triangles by point count, written in the benchmark and read by main for the comparison with
// scipy.
std::map<int, std::size_t> g_triangles;

void Triangulate(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<QZ_Vector2D> cloud = Cloud(n);
    // Outside the loop, so that freeing the result is not timed (nor is it in the scipy run).
    QZ_Geometry g;
    for (auto _ : state) {
        // The point list is rebuilt with the clock stopped, so each iteration starts from the
        // plain cloud and the copying is not counted.
        state.PauseTiming();
        g.points.clear();
        // Leaves room for three points beyond the cloud, 10003 for 10000, so that many can be
        // appended without moving the array.
        g.points.reserve(cloud.size() + 3);
        for (const QZ_Vector2D& p : cloud)
            g.points.emplace_back(p, 0, 0, 0, 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(g.Triangulate());
        g_triangles[n] = g.triangles.size();
    }
}

class TimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Stores seconds per iteration and skips aggregate rows, which are not single
        // measurements.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

// The scipy run's own time and triangle count, or a negative time when it could not run.
double RunScipy(int n, std::size_t* triangles) {
    const std::vector<QZ_Vector2D> cloud = Cloud(n);
    const auto file = std::filesystem::temp_directory_path() / "kelmu_bench_delaunay_points.bin";
    std::FILE* f = std::fopen(file.string().c_str(), "wb");
    if (!f)
        return -1.0;
    for (const QZ_Vector2D& p : cloud) {
        // Copying into a plain array fixes the file layout at 16 bytes a point, x then y, whatever
        // else QZ_Vector2D may hold.
        const double xy[2] = {p.x, p.y};
        std::fwrite(xy, sizeof xy, 1, f);
    }
    std::fclose(f);
    const std::string script = (std::filesystem::path(KELMU_BENCH_DIR) / "delaunay_scipy.py").string();
    const std::string command = "/usr/bin/python3 '" + script + "' '" + file.string() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    double seconds = -1.0;
    if (pipe) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe)) {
            std::istringstream in(line);
            std::string key;
            in >> key;
            if (key == "seconds")
                in >> seconds;
            else if (key == "triangles")
                in >> *triangles;
        }
        // Failure of the script overrides a time it may have printed before it stopped.
        if (pclose(pipe) != 0)
            seconds = -1.0;
    }
    std::filesystem::remove(file);
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::vector<int> counts;
    // Only whole decades are run: a limit of 50000 gives just 10000, and a limit below 10000 gives
    // no sizes at all.
    for (int n = 10000; n <= MaxPoints(); n *= 10)
        counts.push_back(n);
    // Registered at run time because the sizes depend on the environment. The name main searches
    // for is assembled by the library from these settings, for example
    // Triangulate/10000/iterations:1/real_time.
    for (const int n : counts)
        benchmark::RegisterBenchmark("Triangulate", Triangulate)
            ->Arg(n)
            ->Unit(benchmark::kSecond)
            ->Iterations(1)
            ->UseRealTime();
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const int n : counts) {
        const auto own =
            reporter.seconds.find("Triangulate/" + std::to_string(n) + "/iterations:1/real_time");
        std::size_t scipyTriangles = 0;
        const double scipySeconds = RunScipy(n, &scipyTriangles);
        if (own == reporter.seconds.end())
            continue;
        if (scipySeconds < 0) {
            std::printf("%8d points: %.3f s; scipy could not run (/usr/bin/python3 with scipy)\n", n,
                        own->second);
            continue;
        }
        // The ratio is own time over scipy's, so 3 s against 2 s prints 1.5 and values below 1
        // mean Triangulate was faster.
        std::printf("%8d points: Triangulate %.3f s, scipy %.3f s, time ratio %.1f; triangles %zu and %zu\n",
                    n, own->second, scipySeconds, own->second / scipySeconds, g_triangles[n], scipyTriangles);
    }
    benchmark::Shutdown();
    return 0;
}

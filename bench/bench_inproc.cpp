// In-process benchmarks: every format's read and write, the five jobs, and their streamed floors,
// on the data set made by vx-benchgen. Run from the data folder (or pass --data=FOLDER).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "bench_support.h"
#include "quiet_dialog.h"
#include "image/format_registry.h"
#include "platform/ascii.h"
#include "ops/compose_job.h"
#include "ops/split_job.h"

using namespace vxbench;

namespace {

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Both the job and its floor, so the two are timed the same way.
template <typename F>
void Measure(benchmark::State& state, F&& body) {
    const long faults = MinorFaults();
    for (auto _ : state) {
        std::string error;
        if (!body(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["minflt"] = benchmark::Counter(static_cast<double>(MinorFaults() - faults),
                                                  benchmark::Counter::kAvgIterations);
}

std::string JobOutput(const std::string& prefix, const std::string& tag, Job job, Format f, int frame) {
    std::string name = vx::platform::UpperAscii(prefix + tag + "_" + JobName(job));
    if (frame) name += "_" + std::to_string(frame);
    return name + "." + ExtensionOf(f);
}

// Outputs go once a benchmark is done, so the data folder (tmpfs by default) stays small.
void RemoveOutputs(const std::string& prefix, const std::string& tag, Job job, Format f) {
    for (int frame : {0, 1, 2}) unlink(JobOutput(prefix, tag, job, f, frame).c_str());
}

void RunJob(benchmark::State& state, Job job, Format f, const std::string& tag) {
    const std::string ext = std::string(".") + ExtensionOf(f);
    vxbench::QuietDialog dlg;
    Measure(state, [&](std::string& error) {
        dlg.StartRun();
        dlg.m_lastError.clear();
        if (IsCompose(job)) {
            const std::string out = JobOutput("I", tag, job, f, 0);
            vx::ops::RunComposeJob(dlg, vx::ops::JobRequest{out, "P" + tag + "_1" + ext, "P" + tag + "_2" + ext,
                              job == Job::Insert ? vx::ops::kFunctionInsert : vx::ops::kFunctionOverwrite});
            if (!Exists(out)) error = "no output";
        } else {
            const std::string out1 = JobOutput("I", tag, job, f, 1);
            vx::ops::RunSplitJob(dlg, vx::ops::JobRequest{"C" + tag + ext, out1, JobOutput("I", tag, job, f, 2),
                            job == Job::None ? vx::ops::kFunctionNone
                                             : job == Job::Duplicate ? vx::ops::kFunctionDuplicate : vx::ops::kFunctionAverage});
            if (!Exists(out1)) error = "no output";
        }
        if (!dlg.KeepRunning() || !dlg.m_lastError.empty()) error = "job failed: " + dlg.m_lastError;
        return error.empty();
    });
    RemoveOutputs("I", tag, job, f);
}

void RunFloor(benchmark::State& state, Job job, Format f, const std::string& tag) {
    const std::string ext = std::string(".") + ExtensionOf(f);
    Measure(state, [&](std::string& error) {
        if (IsCompose(job))
            return RunFloorJob(job, "P" + tag + "_1" + ext, "P" + tag + "_2" + ext, JobOutput("F", tag, job, f, 0), "",
                               error);
        return RunFloorJob(job, "C" + tag + ext, "", JobOutput("F", tag, job, f, 1), JobOutput("F", tag, job, f, 2),
                           error);
    });
    RemoveOutputs("F", tag, job, f);
}

// What holding the job's three blocks costs by itself in a process that has not had them before:
// the kernel hands out and zero-fills fresh pages (every 4 KiB page touched once).
void FreshBlocks(benchmark::State& state, Job job, int width, int height) {
    const int64_t frame = vx::image::RowStride(width) * height;
    int64_t sizes[3] = {frame, frame, 2 * frame};  // Insert: two frames and the composite
    if (job == Job::Overwrite) sizes[2] = frame;
    if (job == Job::None) sizes[0] = 2 * frame, sizes[2] = frame;
    if (job == Job::Duplicate || job == Job::Average) sizes[0] = sizes[1] = sizes[2] = 2 * frame;
    Measure(state, [&](std::string& error) {
        vx::platform::PixelBlock blocks[3];
        for (int i = 0; i < 3; ++i) {
            blocks[i] = vx::platform::PixelBlock::Allocate(sizes[i]);
            if (!blocks[i]) {
                error = "allocation failed";
                return false;
            }
            for (size_t at = 0; at < blocks[i].size(); at += 4096) blocks[i].data()[at] = 1;
        }
        benchmark::DoNotOptimize(blocks[0].data());
        return true;
    });
}

void ReadImage(benchmark::State& state, const std::string& path) {
    Measure(state, [&](std::string& error) {
        vx::image::ImageBuffer image;
        if (vx::image::ReadImage(path, image, vx::image::ErrorSink::Shown())) return true;
        error = "read failed";
        return false;
    });
}

// The frame in the program's layout, loaded without the program's readers.
bool LoadProgramImage(const std::string& path, vx::image::ImageBuffer& image) {
    HeldImage held;
    std::string error;
    if (!LoadHeld(path, held, error)) return false;
    image = vx::image::ImageBuffer::Allocate(held.width, held.height);
    if (!image.pixels) return false;
    const Format f = FormatOfName(path);
    for (int r = 0; r < image.height; ++r) {
        const uint8_t* src = held.pixels.data() + held.stride * r;
        uint8_t* dst = image.row(r);
        std::memcpy(dst, src, static_cast<size_t>(image.width) * 3);
        if (f == Format::Jpeg)
            for (int x = 0; x < image.width; ++x) std::swap(dst[3 * x], dst[3 * x + 2]);
    }
    return true;
}

void WriteImage(benchmark::State& state, const std::string& source, const std::string& target) {
    vx::image::ImageBuffer image;
    if (!LoadProgramImage(source, image)) {
        state.SkipWithError("cannot load the source");
        return;
    }
    Measure(state, [&](std::string& error) {
        std::string name = target;
        if (vx::image::WriteImage(name, image, vx::image::ErrorSink::Shown()) && Exists(target)) return true;
        error = "write failed";
        return false;
    });
    unlink(target.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--data=", 7) == 0 && chdir(argv[i] + 7) != 0) {
            std::perror(argv[i] + 7);
            return 2;
        }
    if (access("STAMP", F_OK) != 0) {
        std::fprintf(stderr, "vx-bench-inproc: run in the folder made by vx-benchgen (or pass --data=FOLDER)\n");
        return 2;
    }
    for (const std::string tag : {"4000", "1920"}) {
        const int width = std::stoi(tag), height = tag == "4000" ? 3000 : 1080;
        for (Job job : {Job::Insert, Job::Overwrite, Job::None, Job::Duplicate, Job::Average})
            benchmark::RegisterBenchmark(("blocks/" + std::string(JobName(job)) + "/" + tag).c_str(),
                                         [job, width, height](benchmark::State& s) { FreshBlocks(s, job, width, height); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        for (Format f : {Format::Bmp, Format::Tga, Format::Jpeg}) {
            const std::string ext = ExtensionOf(f);
            const std::string frame = "P" + tag + "_1." + ext;
            const std::string id = ext + "/" + tag;
            auto add = [](const std::string& name, auto&& fn) {
                benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond)->UseRealTime();
            };
            add("read/" + id, [frame](benchmark::State& s) { ReadImage(s, frame); });
            add("floor_read/" + id, [frame](benchmark::State& s) {
                Measure(s, [&](std::string& error) { return StreamRead(frame, error); });
            });
            add("write/" + id, [frame, tag, ext](benchmark::State& s) { WriteImage(s, frame, "W" + tag + "." + ext); });
            add("floor_write/" + id, [frame, tag, ext, f](benchmark::State& s) {
                HeldImage held;
                std::string error;
                if (!LoadHeld(frame, held, error)) return s.SkipWithError(error.c_str());
                Measure(s, [&](std::string& e) { return WriteHeld(f, "V" + tag + "." + ext, held, e); });
                unlink(("V" + tag + "." + ext).c_str());
            });
            for (Job job : {Job::Insert, Job::Overwrite, Job::None, Job::Duplicate, Job::Average}) {
                const std::string jid = std::string(JobName(job)) + "/" + id;
                add("job/" + jid, [job, f, tag](benchmark::State& s) { RunJob(s, job, f, tag); });
                add("floor/" + jid, [job, f, tag](benchmark::State& s) { RunFloor(s, job, f, tag); });
            }
        }
    }
    // The 200 small pairs of the wildcard run as 200 single jobs with relative names, as a user
    // would run them one by one: what the wildcard run is compared with.
    benchmark::RegisterBenchmark("small/insert/BMP/320x200", [](benchmark::State& s) {
        vxbench::QuietDialog dlg;
        Measure(s, [&](std::string& error) {
            for (int k = 0; k < 200 && error.empty(); ++k) {
                char name[32];
                std::snprintf(name, sizeof name, "SMALL/S%03d_", k);
                dlg.StartRun();
                vx::ops::RunComposeJob(dlg, vx::ops::JobRequest{"", std::string(name) + "1.BMP", std::string(name) + "2.BMP",
                                  vx::ops::kFunctionInsert});
                if (!dlg.KeepRunning() || !Exists(std::string(name) + "1_C.BMP")) error = "job failed: " + dlg.m_lastError;
            }
            return error.empty();
        });
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

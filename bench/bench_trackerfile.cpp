// tuio-inspect's road against a bare decode of the same file. Writes a recording of cursor frames (10 cursors
// at 200 frames a second unless told otherwise), then, alternating, times
//   inspect  TrackerFileAnalysis::read: the recording source, the TUIO client, the touch-frame maker, the
//            pipeline and its analysis, as tuio-inspect runs them;
//   bare     the recording reader and oscpack's walk of every bundle, message and argument, nothing else;
// and prints each run's best time, its throughput and the ratio. Pin it for figures that compare:
//   taskset -c 1 build/bin/bench_trackerfile [--megabytes 200] [--cursors 10] [--runs 3] [--keep FILE]
#include "bench/CursorFrames.h"
#include "datagram/TuioRecording.h"
#include "tools/TrackerFileAnalysis.h"

#include <oscpack/osc/OscReceivedElements.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

constexpr std::int64_t frameIntervalUs = 5'000; // 200 frames a second
constexpr int framesBuilt = 20'000;             // numbered round and round: a restart, never a late frame

struct Options
{
    double megabytes = 200.0;
    int cursors = 10;
    int runs = 3;
    std::string keep;
};

bool parse(int argc, char **argv, Options &options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const char *value = argv[i + 1];
        if (arg == "--megabytes")
            options.megabytes = std::atof(value);
        else if (arg == "--cursors")
            options.cursors = std::atoi(value);
        else if (arg == "--runs")
            options.runs = std::atoi(value);
        else if (arg == "--keep")
            options.keep = value;
        else
            return false;
    }
    return (argc % 2) == 1 && options.megabytes > 0.0 && options.cursors > 0 && options.runs > 0;
}

// Returns the bytes of datagrams written.
std::uint64_t writeRecording(const std::string &path, const Options &options)
{
    const CursorFrames frames(options.cursors, framesBuilt);
    std::string error;
    auto recording = datagram::TuioRecording::create(path, datagram::TuioRecording::Overwrite::Allow, error);
    if (!recording) {
        std::fprintf(stderr, "bench_trackerfile: %s\n", error.c_str());
        std::exit(1);
    }
    recording->setSizeLimit(0);
    const datagram::Endpoint sender{0x7f000001, 3333};
    const auto wanted = static_cast<std::uint64_t>(options.megabytes * 1e6);
    std::uint64_t bytes = 0;
    std::int64_t atUs = 0;
    for (int frame = 0; bytes < wanted; frame = (frame + 1) % frames.frameCount()) {
        for (int part = 0; part < frames.partCount(frame); ++part) {
            const auto size = static_cast<std::size_t>(frames.partSize(frame, part));
            recording->append(atUs, sender, frames.partData(frame, part), size);
            bytes += size;
        }
        atUs += frameIntervalUs;
    }
    if (!recording->ok()) {
        std::fprintf(stderr, "bench_trackerfile: could not write %s\n", path.c_str());
        std::exit(1);
    }
    return bytes;
}

// Every argument read, so that the walk cannot be left out; the sum keeps the compiler from dropping it.
std::uint64_t walk(const osc::ReceivedPacket &packet);

std::uint64_t walkMessage(const osc::ReceivedMessage &message)
{
    std::uint64_t sum = message.ArgumentCount();
    for (auto arg = message.ArgumentsBegin(); arg != message.ArgumentsEnd(); ++arg) {
        if (arg->IsInt32())
            sum += static_cast<std::uint32_t>(arg->AsInt32Unchecked());
        else if (arg->IsFloat())
            sum += static_cast<std::uint64_t>(arg->AsFloatUnchecked() * 1000.0F);
        else if (arg->IsString())
            sum += static_cast<unsigned char>(arg->AsStringUnchecked()[0]);
    }
    return sum;
}

std::uint64_t walkBundle(const osc::ReceivedBundle &bundle)
{
    std::uint64_t sum = bundle.TimeTag();
    for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
        if (element->IsBundle())
            sum += walkBundle(osc::ReceivedBundle(*element));
        else
            sum += walkMessage(osc::ReceivedMessage(*element));
    }
    return sum;
}

std::uint64_t walk(const osc::ReceivedPacket &packet)
{
    return packet.IsBundle() ? walkBundle(osc::ReceivedBundle(packet)) : walkMessage(osc::ReceivedMessage(packet));
}

double secondsOf(const std::function<void()> &run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_trackerfile [--megabytes M] [--cursors N] [--runs R] [--keep FILE]\n");
        return 2;
    }
    const std::string path = options.keep.empty()
                                 ? (std::filesystem::temp_directory_path() / "bench_trackerfile.tuiorec").string()
                                 : options.keep;
    const std::uint64_t bytes = writeRecording(path, options);
    const double fileMb = double(std::filesystem::file_size(path)) / 1e6;
    std::printf("%s: %.1f MB, %.1f MB of datagrams, %d cursors\n", path.c_str(), fileMb, double(bytes) / 1e6,
                options.cursors);

    double bestInspect = 1e300;
    double bestBare = 1e300;
    std::uint64_t frames = 0;
    std::uint64_t checksum = 0;
    for (int run = 0; run < options.runs; ++run) {
        bestInspect = std::min(bestInspect, secondsOf([&] {
            tuioinspect::TrackerFileAnalysis inspection;
            std::string error;
            if (!inspection.read(path, error)) {
                std::fprintf(stderr, "bench_trackerfile: %s\n", error.c_str());
                std::exit(1);
            }
            const auto figures = inspection.analysis().figures();
            frames = figures.sources.empty() ? 0 : figures.sources.front().frames;
        }));
        bestBare = std::min(bestBare, secondsOf([&] {
            datagram::TuioRecordingReader reader;
            if (!reader.open(path))
                std::exit(1);
            datagram::TuioRecordingReader::Record record;
            while (reader.next(record) == datagram::TuioRecordingReader::Status::Ok)
                checksum += walk(osc::ReceivedPacket(record.bytes.data(), static_cast<osc::osc_bundle_element_size_t>(record.bytes.size())));
        }));
    }
    std::printf("inspect  %.3f s  %7.1f MB/s  (%llu frames measured)\n", bestInspect, fileMb / bestInspect,
                static_cast<unsigned long long>(frames));
    std::printf("bare     %.3f s  %7.1f MB/s  (checksum %llu)\n", bestBare, fileMb / bestBare,
                static_cast<unsigned long long>(checksum % 1000));
    std::printf("inspect / bare: %.2f\n", bestInspect / bestBare);
    if (options.keep.empty())
        std::filesystem::remove(path);
    return 0;
}

// What a song the player refuses costs before the refusal is known, whatever the file's size: an
// M4A whose header claims an hour of AAC and whose packets are noise, and 60 MB of junk named .mp3
// (bytes 0xff, as a bad copy pads a file), each opened and decoded to its end as the player's
// decoder does, and the junk's tags read as the player reads a song's; against decoding a 10-s MP3
// and reading its tags. A queue waits for the refusal before it plays the next song. The run ends
// with the ratios.
#include "BenchSupport.h"
#include "MediaFixtures.h"
#include "TimeReporter.h"
#include "Import/MetadataReader.h"
#include "Platform/Media/AudioDecoder.h"

#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// A 440 Hz tone made once into the benchmark's folder; empty when it could not be made.
QString tone(const QString &name, double seconds, const QStringList &options)
{
    const QString path = bench::benchFolder(QStringLiteral("refused-songs")) + QLatin1Char('/') + name;
    if (QFile::exists(path) || tarnik::test::media::makeTone(path, seconds, options))
        return path;
    // A file cut short would be taken for the song by every later run.
    QFile::remove(path);
    return QString();
}

const QString &ordinarySong()
{
    static const QString path
        = tone(QStringLiteral("ordinary.mp3"), 10, { QStringLiteral("-metadata"), QStringLiteral("title=Ordinary") });
    return path;
}

// The hour's packets replaced by noise: the container tells the track and its length, no packet decodes.
const QString &noisyLongM4a()
{
    static const QString path = [] {
        const QString noisy = bench::benchFolder(QStringLiteral("refused-songs")) + QStringLiteral("/noisy-hour.m4a");
        if (QFile::exists(noisy))
            return noisy;
        const QString hour = tone(QStringLiteral("hour.m4a"), 3600,
            { QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k") });
        using namespace tarnik::test::media;
        if (hour.isEmpty() || !writeFile(noisy, withNoiseForMediaData(readFile(hour))))
            return QString();
        return noisy;
    }();
    return path;
}

const QString &junkMp3()
{
    static const QString path = [] {
        const QString junk = bench::benchFolder(QStringLiteral("refused-songs")) + QStringLiteral("/junk.mp3");
        if (QFile::exists(junk) || tarnik::test::media::writeFile(junk, QByteArray(60 * 1024 * 1024, char(0xff))))
            return junk;
        return QString();
    }();
    return path;
}

// Opens the file and decodes it to its end, as the player's decoder does before it knows.
qint64 decodeAll(const QString &path)
{
    tarnik::AudioDecoder decoder(path);
    if (!decoder.isOpen())
        return 0;
    std::vector<qint16> samples(size_t(2048) * tarnik::AudioDecoder::kChannels);
    qint64 frames = 0;
    while (const qint64 got = decoder.read(samples.data(), 2048))
        frames += got;
    return frames;
}

void BM_DecodeTenSecondSong(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeAll(ordinarySong()));
}
BENCHMARK(BM_DecodeTenSecondSong)->Unit(benchmark::kMillisecond);

void BM_RefuseNoisyHourLongM4a(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeAll(noisyLongM4a()));
}
BENCHMARK(BM_RefuseNoisyHourLongM4a)->Unit(benchmark::kMillisecond);

void BM_RefuseJunkMp3(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeAll(junkMp3()));
}
BENCHMARK(BM_RefuseJunkMp3)->Unit(benchmark::kMillisecond);

void BM_TagsOfTenSecondSong(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(tarnik::MetadataReader::metadataDictionary(ordinarySong()));
}
BENCHMARK(BM_TagsOfTenSecondSong)->Unit(benchmark::kMillisecond);

void BM_TagsOfJunkMp3(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(tarnik::MetadataReader::metadataDictionary(junkMp3()));
}
BENCHMARK(BM_TagsOfJunkMp3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The fixtures are made (the first run encodes an hour) before anything is timed.
    if (ordinarySong().isEmpty() || noisyLongM4a().isEmpty() || junkMp3().isEmpty())
        return 1;
    bench::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char *name, const char *against, const char *what) {
        const auto found = reporter.times.find(name);
        const auto reference = reporter.times.find(against);
        if (found != reporter.times.end() && reference != reporter.times.end() && reference->second > 0)
            std::printf(
                "%s: %.1f ms, %.2f times %s\n", what, found->second, found->second / reference->second, against);
    };
    ratio("BM_RefuseNoisyHourLongM4a", "BM_DecodeTenSecondSong", "refusing the noisy hour-long M4A");
    ratio("BM_RefuseJunkMp3", "BM_DecodeTenSecondSong", "refusing 60 MB of junk MP3");
    ratio("BM_TagsOfJunkMp3", "BM_TagsOfTenSecondSong", "the tags of 60 MB of junk MP3");
    benchmark::Shutdown();
    return 0;
}

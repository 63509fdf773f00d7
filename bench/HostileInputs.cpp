// What refusing a hostile input costs, against handling an ordinary input of the same size:
// an XML property list of 200,000 nested arrays whose closing tags hide in processing
// instructions, against a flat list of 200,000 strings of about the same length; a 230-byte
// binary property list of 48 levels, each array holding the next one twice; and the text page's
// breaking of a one-line mebibyte. Each refusal must stay linear: the run ends with the ratios.
//
// And damaged media against their whole counterparts, as the player's decoder meets them: a 60-minute
// M4A whose payload is random bytes, refused (read to its end with nothing decoded) against the first
// two seconds of the same song whole; a seek to the claimed middle of an MP3 frame followed by
// 300 MB of zeros against a seek to the middle of a two-hour MP3; and opening 60 MB of ADTS headers
// without payloads against opening 60 MB of whole ADTS frames. The fixtures are made once, into
// the benchmarks' folder (BenchSupport.h).
#include "BenchSupport.h"
#include "MediaFixtures.h"
#include "TimeReporter.h"
#include "Platform/Media/AudioDecoder.h"
#include "Platform/PropertyList.h"
#include "Platform/UI/PreviewController.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <vector>

namespace {

using bench::ffmpeg;

QByteArray deepXml()
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + QByteArray("<array><?x </array>?>").repeated(200000)
        + QByteArray("</array>").repeated(200000) + "</plist>";
}

QByteArray flatXml()
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"
        + QByteArray("<string>abcdefghijklmnopq</string>").repeated(200000) + "</array></plist>";
}

// Array i holds array i + 1 twice; the last is empty.
QByteArray binaryDag(int levels)
{
    QByteArray out("bplist00");
    std::vector<int> offsets;
    for (int i = 0; i < levels; ++i) {
        offsets.push_back(int(out.size()));
        if (i + 1 == levels) {
            out.append(char(0xA0));
            continue;
        }
        out.append(char(0xA2));
        out.append(char(i + 1));
        out.append(char(i + 1));
    }
    const int table = int(out.size());
    for (const int offset : offsets)
        out.append(char(offset));
    out.append(QByteArray(6, '\0'));
    out.append(char(1)); // offset size
    out.append(char(1)); // reference size
    for (const quint64 value : { quint64(levels), quint64(0), quint64(table) })
        for (int shift = 56; shift >= 0; shift -= 8)
            out.append(char((value >> shift) & 0xFF));
    return out;
}

void BM_RefuseDeepXml(benchmark::State &state)
{
    const QByteArray bytes = deepXml();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarnik::PropertyList::fromBytes(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_RefuseDeepXml)->Unit(benchmark::kMillisecond);

void BM_ParseFlatXml(benchmark::State &state)
{
    const QByteArray bytes = flatXml();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarnik::PropertyList::fromBytes(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseFlatXml)->Unit(benchmark::kMillisecond);

void BM_RefuseBinaryDag48(benchmark::State &state)
{
    const QByteArray bytes = binaryDag(48);
    for (auto _ : state)
        benchmark::DoNotOptimize(tarnik::PropertyList::fromBytes(bytes));
}
BENCHMARK(BM_RefuseBinaryDag48)->Unit(benchmark::kMicrosecond);

void BM_BreakOneLineMebibyte(benchmark::State &state)
{
    const QString line(tarnik::PreviewController::kTextLimit, u'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(tarnik::PreviewController::withBoundedLines(line));
}
BENCHMARK(BM_BreakOneLineMebibyte)->Unit(benchmark::kMillisecond);

using tarnik::test::media::readFile;
using tarnik::test::media::writeFile;

// The media fixtures, made once: paths by name.
struct MediaFixtures
{
    MediaFixtures()
    {
        const QString folder = bench::benchFolder(QStringLiteral("hostile-media"));
        const auto at = [&](const char *name) -> QString { return folder + QLatin1Char('/') + QLatin1String(name); };
        junkM4a = at("junk-60min.m4a");
        wholeM4a = at("whole-60min.m4a");
        zerosMp3 = at("zeros-300mb.mp3");
        wholeMp3 = at("whole-2h.mp3");
        headersAdts = at("headers-60mb.aac");
        wholeAdts = at("whole-60mb.aac");
        if (QFile::exists(at(".complete")))
            return;
        // Ten seconds of each, repeated: whole frames follow one another in a raw stream.
        const QString tenAac = at("ten.aac");
        const QString tenMp3 = at("ten.mp3");
        const QString sine = QStringLiteral("sine=frequency=440:sample_rate=44100:duration=10");
        ok = ffmpeg({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sine, QStringLiteral("-ac"),
                 QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                 QStringLiteral("128k"), tenAac })
            && ffmpeg({ QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), sine,
                QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                QStringLiteral("-b:a"), QStringLiteral("128k"), QStringLiteral("-write_xing"), QStringLiteral("0"),
                QStringLiteral("-id3v2_version"), QStringLiteral("0"), tenMp3 });
        const QByteArray aac = readFile(tenAac);
        const QByteArray mp3 = readFile(tenMp3);
        const QString hourAac = at("hour.aac");
        ok = ok && writeFile(hourAac, aac.repeated(360))
            && ffmpeg({ QStringLiteral("-i"), hourAac, QStringLiteral("-c:a"), QStringLiteral("copy"), wholeM4a })
            && writeFile(wholeMp3, mp3.repeated(720))
            && writeFile(wholeAdts, aac.repeated(int(60 * 1024 * 1024 / aac.size())));
        // The whole song's media data, random bytes.
        ok = ok && writeFile(junkM4a, tarnik::test::media::withNoiseForMediaData(readFile(wholeM4a)));
        // An MP3 frame, then zeros that take no room on the disk.
        QFile zeros(zerosMp3);
        ok = ok && zeros.open(QIODevice::WriteOnly) && zeros.write(mp3.left(4096)) == 4096
            && zeros.resize(4096 + 300LL * 1024 * 1024);
        zeros.close();
        // A header of a frame with nothing after it, its length field 7.
        const QByteArray header = tarnik::test::media::withDamagedAdtsLengths(aac.left(7), 1);
        ok = ok && writeFile(headersAdts, header.repeated(60 * 1024 * 1024 / 7));
        QFile::remove(tenAac);
        QFile::remove(tenMp3);
        QFile::remove(hourAac);
        if (ok)
            writeFile(at(".complete"), {});
    }

    QString junkM4a, wholeM4a, zerosMp3, wholeMp3, headersAdts, wholeAdts;
    bool ok = true;
};

const MediaFixtures &mediaFixtures()
{
    static const MediaFixtures fixtures;
    return fixtures;
}

// Opens the file and reads up to `seconds` of it from `fromUs` (-1: from the start, without a seek).
qint64 openAndRead(const QString &path, double seconds, qint64 fromUs = -1)
{
    tarnik::AudioDecoder decoder(path);
    if (!decoder.isOpen())
        return 0;
    if (fromUs >= 0)
        decoder.seek(fromUs == 0 ? decoder.durationUs() / 2 : fromUs);
    std::vector<qint16> chunk(4096 * tarnik::AudioDecoder::kChannels);
    const qint64 wanted = qint64(seconds * decoder.sampleRate());
    qint64 read = 0;
    for (qint64 got; read < wanted && (got = decoder.read(chunk.data(), 4096)) > 0;)
        read += got;
    return read;
}

void mediaBenchmark(benchmark::State &state, const QString &path, double seconds, qint64 fromUs)
{
    if (!mediaFixtures().ok) {
        state.SkipWithError("the fixtures were not made");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(openAndRead(path, seconds, fromUs));
}

// Read to its end: nothing decodes.
void BM_RefuseJunkM4a60Min(benchmark::State &state)
{
    mediaBenchmark(state, mediaFixtures().junkM4a, 1e9, -1);
}
BENCHMARK(BM_RefuseJunkM4a60Min)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlayWholeM4a60Min(benchmark::State &state)
{
    mediaBenchmark(state, mediaFixtures().wholeM4a, 2.0, -1);
}
BENCHMARK(BM_PlayWholeM4a60Min)->Unit(benchmark::kMillisecond)->Iterations(3);

// 0: to the middle of what the file claims.
void BM_SeekIntoZerosMp3(benchmark::State &state)
{
    mediaBenchmark(state, mediaFixtures().zerosMp3, 2.0, 0);
}
BENCHMARK(BM_SeekIntoZerosMp3)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SeekWholeMp32h(benchmark::State &state)
{
    mediaBenchmark(state, mediaFixtures().wholeMp3, 2.0, 0);
}
BENCHMARK(BM_SeekWholeMp32h)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RefuseHeadersAdts60Mb(benchmark::State &state)
{
    mediaBenchmark(state, mediaFixtures().headersAdts, 0.0, -1);
}
BENCHMARK(BM_RefuseHeadersAdts60Mb)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenWholeAdts60Mb(benchmark::State &state)
{
    mediaBenchmark(state, mediaFixtures().wholeAdts, 0.0, -1);
}
BENCHMARK(BM_OpenWholeAdts60Mb)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto deep = reporter.times.find("BM_RefuseDeepXml");
    const auto flat = reporter.times.find("BM_ParseFlatXml");
    if (deep != reporter.times.end() && flat != reporter.times.end() && flat->second > 0)
        std::printf("refusing 200,000 nested arrays / parsing a flat list of the same size: %.3f (aim: below 1)\n",
            deep->second / flat->second);
    const struct
    {
        const char *hostile;
        const char *whole;
        const char *what;
    } media[] = {
        { "BM_RefuseJunkM4a60Min", "BM_PlayWholeM4a60Min",
            "refusing a 60-minute M4A of random bytes / its first 2 s whole (aim: below 2 s)" },
        { "BM_SeekIntoZerosMp3", "BM_SeekWholeMp32h",
            "a seek into 300 MB of zeros / into the middle of a 2-hour MP3 (aim: about 1 s)" },
        { "BM_RefuseHeadersAdts60Mb", "BM_OpenWholeAdts60Mb",
            "refusing 60 MB of ADTS headers / opening 60 MB of whole frames" },
    };
    // Their runs are named with their count of iterations.
    const auto timeOf = [&](const std::string &name) {
        for (const auto &[run, time] : reporter.times) {
            if (run.rfind(name + '/', 0) == 0)
                return time;
        }
        return -1.0;
    };
    for (const auto &[hostile, whole, what] : media) {
        const double h = timeOf(hostile);
        const double w = timeOf(whole);
        if (h >= 0 && w > 0)
            std::printf("%s: %.1f (%.1f ms against %.2f ms)\n", what, h / w, h, w);
    }
    benchmark::Shutdown();
    return 0;
}

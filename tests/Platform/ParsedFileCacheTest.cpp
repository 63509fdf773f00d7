#include "Platform/ParsedFileCache.h"

#include "Support/MediaFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tarnik;

namespace {

struct stat statOf(const QString &path)
{
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info;
}

// Rewrites the file with other bytes of the same length and puts its modification time back, as
// copying tools do: only the change time tells the new version from the old. The file system's
// clock is coarse, so this first waits (on the clock, not for a fixed time) until a write gets a
// change time the file does not have yet.
bool rewriteKeepingSizeAndTime(const QString &path, const QByteArray &bytes, const QString &scratch)
{
    const struct stat before = statOf(path);
    for (int attempt = 0; attempt < 1'000'000; ++attempt) {
        if (!test::media::writeFile(scratch, "x"))
            return false;
        const struct stat now = statOf(scratch);
        if (now.st_ctim.tv_sec != before.st_ctim.tv_sec || now.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
            break;
    }
    if (!test::media::writeFile(path, bytes))
        return false;
    const struct timespec times[2] = { before.st_atim, before.st_mtim };
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace

TEST(ParsedFileCacheTest, AFileIsParsedOncePerVersionAndNoFileIsAVersionToo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings"));
    int parses = 0;
    ParsedFileCache<QByteArray> cache([&](const QString &file) {
        ++parses;
        return test::media::readFile(file);
    });

    struct Step
    {
        const char *what;
        std::function<bool()> change;
        QByteArray value;
        int parses; // in all, after the step
    };
    const Step steps[] = {
        { "missing", [] { return true; }, QByteArray(), 1 },
        { "still missing", [] { return true; }, QByteArray(), 1 },
        { "created", [&] { return test::media::writeFile(path, "first"); }, "first", 2 },
        { "unchanged", [] { return true; }, "first", 2 },
        { "rewritten with its old size and time",
            [&] { return rewriteKeepingSizeAndTime(path, "again", dir.filePath(QStringLiteral("scratch"))); }, "again",
            3 },
        { "forgotten",
            [&] {
                cache.invalidate(path);
                return true;
            },
            "again", 4 },
        { "removed", [&] { return QFile::remove(path); }, QByteArray(), 5 },
    };
    for (const Step &step : steps) {
        ASSERT_TRUE(step.change()) << step.what;
        EXPECT_EQ(cache.value(path), step.value) << step.what;
        EXPECT_EQ(parses, step.parses) << step.what;
    }
}

TEST(ParsedFileCacheTest, AFileChangedWhileParsedIsNotKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings"));
    ASSERT_TRUE(test::media::writeFile(path, "old"));
    int parses = 0;
    ParsedFileCache<QByteArray> cache([&](const QString &file) {
        const QByteArray read = test::media::readFile(file);
        if (++parses == 1)
            test::media::writeFile(file, "newer"); // another process writes during the first parse
        return read;
    });
    EXPECT_EQ(cache.value(path), "old");
    EXPECT_EQ(cache.value(path), "newer");
    EXPECT_EQ(cache.value(path), "newer");
    EXPECT_EQ(parses, 2);
}

/*
 * Checks the naming rules of LibraryFileNames together with PartialFiles. safeBaseName turns a
 * title into a file name with no slash and no leading dot, falling back first to the given
 * fallback and then to "Untitled", and cuts long names to at most 160 UTF-8 bytes on character
 * boundaries. safeExtension lowercases a short plain extension and refuses anything else.
 * moveIntoPlace gives a finished partial file the first numbered name nobody holds.
 */
#include "LibraryFileNames.h"

#include "Support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tarnik {
namespace {

// True only when the file opened and every byte of `text` was written.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

TEST(LibraryFileNamesTest, TitlesBecomeNamesThatStayInTheirFolder)
{
    struct Case
    {
        QString title;
        QString fallback;
        QString expected;
    };
    // The expected names drop leading dots and turn each slash, line break, tab or run of dots
    // into one underscore, while other punctuation and non-ASCII text stay; e.g.
    // "../../etc/passwd" loses its first two dots, and then "/", ".." and "/" each become "_",
    // giving "___etc_passwd".
    const Case cases[] = {
        { QStringLiteral("My Song"), {}, QStringLiteral("My Song") },
        { QStringLiteral("AC/DC: Back"), {}, QStringLiteral("AC_DC: Back") },
        { QStringLiteral("../../etc/passwd"), {}, QStringLiteral("___etc_passwd") },
        { QStringLiteral(".hidden"), {}, QStringLiteral("hidden") },
        { QStringLiteral(" . .. ... "), QStringLiteral("source"), QStringLiteral("source") },
        { QStringLiteral(".."), {}, QStringLiteral("Untitled") },
        { QStringLiteral("a..b"), {}, QStringLiteral("a_b") },
        { QStringLiteral("line\nbreak\ttab"), {}, QStringLiteral("line_break_tab") },
        { QString(), QStringLiteral("track 01"), QStringLiteral("track 01") },
        { QString(), QString(), QStringLiteral("Untitled") },
        { QStringLiteral("Grüße 🎵"), {}, QStringLiteral("Grüße 🎵") },
    };
    for (const Case &c : cases) {
        const QString name = LibraryFileNames::safeBaseName(c.title, c.fallback);
        EXPECT_EQ(name, c.expected) << c.title.toStdString();
        EXPECT_FALSE(name.contains(QLatin1Char('/')));
        EXPECT_FALSE(name.startsWith(QLatin1Char('.')));
    }

    // Long titles are cut to a name the file system takes, never inside a character.
    const QString longName = LibraryFileNames::safeBaseName(QString(300, QChar(0x00E9)) + QStringLiteral("🎵"));
    EXPECT_LE(longName.toUtf8().size(), 160);
    EXPECT_EQ(QString::fromUtf8(longName.toUtf8()), longName);
    // A character that does not fit is dropped whole, surrogate pair and all.
    EXPECT_EQ(LibraryFileNames::safeBaseName(QString(158, QLatin1Char('a')) + QStringLiteral("🎵")),
        QString(158, QLatin1Char('a')));
}

TEST(LibraryFileNamesTest, ExtensionsAreShortAndPlain)
{
    EXPECT_EQ(LibraryFileNames::safeExtension(QStringLiteral("MP4")), QStringLiteral("mp4"));
    EXPECT_EQ(LibraryFileNames::safeExtension(QStringLiteral("m4v")), QStringLiteral("m4v"));
    // A dot, a slash, too many characters or no text at all each yield an empty extension.
    EXPECT_EQ(LibraryFileNames::safeExtension(QStringLiteral("tar.gz")), QString());
    EXPECT_EQ(LibraryFileNames::safeExtension(QStringLiteral("verylongext")), QString());
    EXPECT_EQ(LibraryFileNames::safeExtension(QStringLiteral("mp/4")), QString());
    EXPECT_EQ(LibraryFileNames::safeExtension(QString()), QString());
}

TEST(LibraryFileNamesTest, AFinishedFileNeverReplacesOneAlreadyThere)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(writeText(folder.filePath(QStringLiteral("Song.m4a")), "first"));
    ASSERT_TRUE(writeText(folder.filePath(QStringLiteral("Song 2.m4a")), "second"));

    // Each call makes a new partial file aimed at Song.m4a and writes `text` through its
    // descriptor.
    const auto partialWith = [&](const char *text) {
        auto file = PartialFiles::create(folder.filePath(QStringLiteral("Song.m4a")));
        EXPECT_TRUE(file);
        EXPECT_EQ(::write(file->descriptor(), text, std::strlen(text)), ssize_t(std::strlen(text)));
        return file;
    };
    auto third = partialWith("third");
    const QString temporary = third->path();
    const auto placed
        = LibraryFileNames::moveIntoPlace(*third, folder.path(), QStringLiteral("Song"), QStringLiteral("m4a"));
    ASSERT_TRUE(placed);
    // Song.m4a and Song 2.m4a are taken, so the third file becomes Song 3.m4a. The two old files
    // keep their contents and the partial name is gone.
    EXPECT_EQ(*placed, folder.filePath(QStringLiteral("Song 3.m4a")));
    EXPECT_EQ(test::media::readFile(*placed), "third");
    EXPECT_EQ(test::media::readFile(folder.filePath(QStringLiteral("Song.m4a"))), "first");
    EXPECT_EQ(test::media::readFile(folder.filePath(QStringLiteral("Song 2.m4a"))), "second");
    EXPECT_FALSE(QFile::exists(temporary));

    // Without an extension the number still goes at the end.
    auto fourth = partialWith("fourth");
    ASSERT_TRUE(writeText(folder.filePath(QStringLiteral("Clip")), "clip"));
    // "Clip" is taken, so the number follows the bare base name: "Clip 2".
    EXPECT_EQ(LibraryFileNames::moveIntoPlace(*fourth, folder.path(), QStringLiteral("Clip"), QString()),
        folder.filePath(QStringLiteral("Clip 2")));
}

} // namespace
} // namespace tarnik

// Converting a tagged file the platform's audio service cannot read: the ".m4a" copy carries the
// source's title, artist and cover, as an independent reader (TagLib, by path) finds them.
#include "BrowserSupport.h"
#include "Import/AACConversion.h"
#include "Browser/ImportSelection.h"

#include "Support/MediaFixtures.h"
#include "Support/MediaTagFixtures.h"

#include <QFile>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

namespace tarnik::test {
namespace {

// Adds nothing to BrowserTest; it only gives these cases their own fixture name.
class ConvertTaggedFilesTest : public BrowserTest
{
};

TEST_F(ConvertTaggedFilesTest, ATaggedWindowsMediaFileKeepsItsTitleArtistAndCover)
{
    // The source is a WMA tone of half a second, tagged with a non-ASCII title so the check at the
    // end also covers text encoding through the conversion.
    const QString source = path(QStringLiteral("album track.wma"));
    ASSERT_TRUE(media::makeTone(source, 0.5,
        media::args({ "-c:a", "wmav2", "-metadata", "title=Süße Nacht", "-metadata", "artist=The Tester", "-metadata",
            "album=Fixtures" })));
    // The leading dot keeps the cover out of the listing, so only the audio file is a candidate
    // below.
    const QString cover = path(QStringLiteral(".cover.jpg"));
    ASSERT_TRUE(media::makePicture(cover, 24, 12, QStringLiteral("blue")));
    // The cover's bytes are kept so the converted file's embedded art can be compared byte for
    // byte.
    const QByteArray front = media::readFile(cover);
    ASSERT_TRUE(media::addCover(source, front));

    auto *nav = showBrowser(dir.path());
    DirectoryViewController *level = top(nav);
    std::shared_ptr<Entry> entry;
    // If several entries shared the name, the last one would win; here the folder holds only the
    // tone and the hidden cover.
    for (const auto &candidate : level->entryViewModelController().exportableEntries()) {
        if (candidate->name() == QStringLiteral("album track.wma"))
            entry = candidate;
    }
    ASSERT_NE(entry, nullptr);
    // The count before converting lets waitForListing wait for the relisting that follows the
    // conversion, not the first page.
    const int listings = level->appliedListings();
    level->importSelection().convertToAAC(entry);
    const bool relisted = waitForListing(level, listings);
    AlertController *failure = presentedAlert(window->rootViewController());
    // When the relisting never comes, the message of any presented alert is printed, so a failed
    // conversion explains itself.
    ASSERT_TRUE(relisted) << (failure ? failure->message().toStdString() : std::string());

    // The copy is opened through TagLib by its encoded file name, so the tags are read without the
    // app's own readers.
    const QByteArray copy = QFile::encodeName(AACConversion::convertedPath(source));
    TagLib::MP4::File written(copy.constData());
    ASSERT_TRUE(written.isValid());
    const TagLib::MP4::Tag *tag = written.tag();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(QString::fromStdWString(tag->title().toWString()), QStringLiteral("Süße Nacht"));
    EXPECT_EQ(QString::fromStdWString(tag->artist().toWString()), QStringLiteral("The Tester"));
    EXPECT_EQ(QString::fromStdWString(tag->album().toWString()), QStringLiteral("Fixtures"));
    ASSERT_TRUE(tag->contains("covr"));
    const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
    ASSERT_FALSE(covers.isEmpty());
    // The first cover's bytes are copied into a QByteArray, with the size cast to int, so they
    // compare equal to the source picture only if the art was carried over unchanged.
    EXPECT_EQ(QByteArray(covers.front().data().data(), int(covers.front().data().size())), front);
}

} // namespace
} // namespace tarnik::test

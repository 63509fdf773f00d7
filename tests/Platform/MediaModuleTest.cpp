#include "Platform/MediaModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tarnik;

// A launch maps none of FFmpeg, TagLib, Qt Multimedia, PulseAudio or Qt PDF (over a hundred shared objects with
// what they link): they come with the media library, which the app loads when it first needs it.
// A call into one of them from the rest of the app would bring them all back into every launch.
TEST(MediaModule, TheAppProgramLinksNoMediaLibraryAndShipsTheMediaLibraryBesideIt)
{
    const QString bin = QCoreApplication::applicationDirPath();
    const QString app = bin + QStringLiteral("/tarnik");
    ASSERT_TRUE(QFileInfo(app).isExecutable()) << app.toStdString();
    EXPECT_TRUE(QFileInfo(bin + QStringLiteral("/../lib/tarnik/libtarnik-media.so")).isFile());

    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), { QStringLiteral("--dynamic"), QStringLiteral("--wide"), app });
    ASSERT_TRUE(readelf.waitForFinished(30000));
    ASSERT_EQ(readelf.exitCode(), 0);
    const QString dynamic = QString::fromLocal8Bit(readelf.readAllStandardOutput());
    const QRegularExpression needed(QStringLiteral("\\(NEEDED\\).*\\[(.+)\\]"));
    const QRegularExpression media(QStringLiteral("^lib(av|sw|postproc|pulse|tag\\.|Qt6Multimedia|Qt6Pdf)"));
    int libraries = 0;
    for (const QString &line : dynamic.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = needed.match(line);
        if (!match.hasMatch())
            continue;
        ++libraries;
        EXPECT_FALSE(media.match(match.captured(1)).hasMatch()) << match.captured(1).toStdString();
    }
    EXPECT_GT(libraries, 0);
}

// Programs that link the media parts in (this one) find them without loading anything.
TEST(MediaModule, ALinkedInModuleIsRegisteredAtTheStart)
{
    EXPECT_NE(MediaModule::loaded(), nullptr);
}

/*
 * Checks that svgIcon turns an SVG file on disk into a QIcon that draws the file's picture at
 * every size and device pixel ratio asked, when painted into a rectangle, and in a disabled mode
 * that differs from the normal one. It also checks that a missing or unparsable file gives a null
 * icon or a null pixmap. Each test first writes its SVG into a QTemporaryDir through write, then
 * reads pixels back and compares their colours.
 */
#include "Platform/UI/SvgIcon.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarnik;

namespace {

// A square of one colour with a transparent margin of a quarter on each side.
constexpr const char *kSquare = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <rect x="4" y="4" width="8" height="8" fill="#d03020"/></svg>)";

// Returns the written file's path, or an empty string when the file can't be opened or not every
// byte was written, so callers assert on isEmpty before using it.
QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

} // namespace

TEST(SvgIconTest, DrawsItsFileAtEverySizeAskedAndEachModeAsTheStyleDoes)
{
    QTemporaryDir dir;
    const QString path = write(dir, QStringLiteral("square.svg"), kSquare);
    ASSERT_FALSE(path.isEmpty());
    const QIcon icon = svgIcon(path);
    ASSERT_FALSE(icon.isNull());

    struct Row
    {
        QSize size;
        qreal ratio;
    };
    for (const Row &row : { Row { { 16, 16 }, 1.0 }, Row { { 64, 64 }, 1.0 }, Row { { 28, 28 }, 2.0 } }) {
        SCOPED_TRACE(std::to_string(row.size.width()) + " px at " + std::to_string(row.ratio));
        const QPixmap picture = icon.pixmap(row.size, row.ratio);
        // For the 28 px row at ratio 2.0 the pixmap holds 56 by 56 device pixels, while its
        // devicePixelRatio of 2 keeps its logical size at 28.
        EXPECT_EQ(picture.size(), row.size * row.ratio) << "drawn for the device's pixels";
        EXPECT_EQ(picture.devicePixelRatio(), row.ratio);
        const QImage pixels = picture.toImage();
        EXPECT_EQ(pixels.pixelColor(pixels.width() / 2, pixels.height() / 2), QColor(0xd0, 0x30, 0x20));
        // Pixel (1, 1) lies inside the transparent quarter margin at each size shown, for example
        // 4 px wide at 16 px.
        EXPECT_EQ(pixels.pixelColor(1, 1).alpha(), 0);
    }
    // Painted into a rectangle, as a bar button or a tab draws it.
    QImage canvas(32, 32, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    icon.paint(&painter, QRect(0, 0, 32, 32));
    painter.end();
    EXPECT_EQ(canvas.pixelColor(16, 16), QColor(0xd0, 0x30, 0x20));
    // On the 32 px canvas the margin is 8 px wide, so the white fill still shows at (2, 2).
    EXPECT_EQ(canvas.pixelColor(2, 2), QColor(Qt::white));

    const QImage disabled = icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage();
    EXPECT_NE(disabled.pixelColor(8, 8), QColor(0xd0, 0x30, 0x20)) << "disabled looks as enabled";
}

TEST(SvgIconTest, AMissingOrUnreadableFileMakesNoPicture)
{
    QTemporaryDir dir;
    EXPECT_TRUE(svgIcon(dir.filePath(QStringLiteral("gone.svg"))).isNull());
    const QString broken = write(dir, QStringLiteral("broken.svg"), "<svg");
    ASSERT_FALSE(broken.isEmpty());
    EXPECT_TRUE(svgIcon(broken).pixmap(QSize(16, 16)).isNull());
}

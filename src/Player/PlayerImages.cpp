#include "Player/PlayerImages.h"

#include "Platform/Bundle.h"
#include "Platform/UI/SvgIcon.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace tarnik::PlayerImages {

namespace {
std::optional<QString> pathOf(const QString &name)
{
    return Bundle::main().pathForResource(name, QStringLiteral("svg"), QStringLiteral("images"));
}
} // namespace

QIcon icon(const QString &name)
{
    static QHash<QString, QIcon> cache;
    if (const auto found = cache.constFind(name); found != cache.constEnd())
        return *found;
    QIcon made;
    if (const auto path = pathOf(name))
        made = svgIcon(*path);
    cache.insert(name, made);
    return made;
}

QImage image(const QString &name, const QSize &size)
{
    // Each player view draws the same pictures (three of them at the launch, the blank artwork at
    // 256 px among them); a picture is drawn once and shared, and a caller that paints on it gets a copy.
    static QHash<QString, QImage> cache;
    const QString key = name + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x')
        + QString::number(size.height());
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    const auto path = pathOf(name);
    if (!path || size.isEmpty())
        return {};
    QSvgRenderer renderer(*path);
    if (!renderer.isValid())
        return {};
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    renderer.render(&p);
    p.end();
    cache.insert(key, out);
    return out;
}

QStringList names()
{
    return { QStringLiteral("play"), QStringLiteral("pause"), QStringLiteral("repeat"), QStringLiteral("repeatOne"),
        QStringLiteral("sliderThumb"), QStringLiteral("volumeThumb"), QStringLiteral("speakerSmall"),
        QStringLiteral("speakerLarge"), QStringLiteral("blank"), QStringLiteral("previous"), QStringLiteral("next"),
        QStringLiteral("close"), QStringLiteral("more"), QStringLiteral("videoPlay"), QStringLiteral("videoPause"),
        QStringLiteral("videoClose"), QStringLiteral("fullScreen"), QStringLiteral("exitFullScreen") };
}

} // namespace tarnik::PlayerImages

/*
 * Builds icons whose engine renders an SVG file only when a picture is first asked for, and keeps
 * one pixmap per size and mode. svgIcon() only checks that the path is a regular file. The engine
 * makes its renderer on the first pixmap request and draws normal and active modes from it. Other
 * modes are made by the application style from the cached normal picture. paint() asks for device
 * pixels, so each screen scale gets its own cache entry.
 */
#include "Platform/UI/SvgIcon.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <memory>

namespace tarnik {

namespace {

class SvgIconEngine final : public QIconEngine
{
public:
    explicit SvgIconEngine(QString path)
        : m_path(std::move(path))
    {
    }

    QIconEngine *clone() const override { return new SvgIconEngine(m_path); }
    QString key() const override { return QStringLiteral("tarnik-svg"); }
    // Made only for a file that was there (svgIcon()); not asked of the disk again at each paint.
    bool isNull() override { return false; }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {}; }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        if (size.isEmpty())
            return {};
        // Width fills the upper 32 bits and height sits above the low four bits that hold the
        // mode: 24 x 24 in Normal (0) gives (24 << 32) | 384. The icon state is not in the key, so
        // on and off share an entry.
        const quint64 key = (quint64(size.width()) << 32) | (quint64(size.height()) << 4) | quint64(mode);
        if (const auto found = m_drawn.constFind(key); found != m_drawn.cend())
            return *found;
        QPixmap drawn;
        if (mode == QIcon::Normal || mode == QIcon::Active) {
            // The renderer is made once and kept; an unreadable file returns a null pixmap here
            // before anything is cached.
            if (!m_renderer)
                m_renderer = std::make_unique<QSvgRenderer>(m_path);
            if (!m_renderer->isValid())
                return {};
            drawn = QPixmap(size);
            drawn.fill(Qt::transparent);
            QPainter painter(&drawn);
            m_renderer->render(&painter);
        } else {
            // Goes through the cache, so the normal picture is drawn at most once per size.
            const QPixmap normal = pixmap(size, QIcon::Normal, QIcon::Off);
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            drawn = normal.isNull() ? normal : QApplication::style()->generatedIconPixmap(mode, normal, &option);
        }
        m_drawn.insert(key, drawn);
        return drawn;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // A 24 x 24 rect on a device with ratio 2 asks for a 48 x 48 pixmap; tagging it with the
        // ratio makes it fill the 24 x 24 rect at full resolution.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }

private:
    QString m_path;
    std::unique_ptr<QSvgRenderer> m_renderer;
    QHash<quint64, QPixmap> m_drawn;
};

} // namespace

QIcon svgIcon(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return {};
    return QIcon(new SvgIconEngine(path));
}

} // namespace tarnik

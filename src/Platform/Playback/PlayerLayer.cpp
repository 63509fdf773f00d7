/*
 * Shows a player's video: videoSink() makes the VideoOutput on first use, and each frame it
 * reports marks a picture as present and schedules a repaint. setPlayer() detaches the old player
 * and attaches the new one to that sink. paintEvent() fills the background, then draws the latest
 * frame scaled to fit and centred.
 */
#include "Platform/Playback/PlayerLayer.h"

#include "Platform/MediaModule.h"
#include "Platform/Playback/PlatformPlayer.h"
#include "Platform/Playback/VideoOutput.h"

#include <QPainter>

namespace tarnik {

PlayerLayer::PlayerLayer(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QObject *PlayerLayer::videoSink()
{
    if (!m_output) {
        m_output = MediaModule::get().makeVideoOutput(this);
        m_output->setFrameHandler([this] {
            m_hasFrame = true;
            update();
        });
    }
    return m_output->sink();
}

PlayerLayer::~PlayerLayer()
{
    setPlayer(nullptr);
}

void PlayerLayer::setPlayer(PlatformPlayer *player)
{
    if (player == m_player)
        return;
    // Detach only when the old player still uses this layer's sink, so a player since given
    // another sink keeps it.
    if (m_player && m_output && m_player->videoOutput() == m_output->sink())
        m_player->setVideoOutput(nullptr);
    m_player = player;
    if (!player) {
        // Without a player the layer shows only its background, as a layer without a player does.
        m_hasFrame = false;
        update();
        return;
    }
    player->setVideoOutput(videoSink());
}

void PlayerLayer::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void PlayerLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_backgroundColor.alpha() > 0)
        painter.fillRect(rect(), m_backgroundColor);
    if (!m_hasFrame)
        return;
    const QImage image = m_output->frameImage();
    if (image.isNull())
        return;
    QSize fitted = image.size();
    // For example, a 1920x1080 frame in a 400x400 layer scales to 400x225, which is then centred
    // vertically.
    fitted.scale(size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), fitted);
    target.moveCenter(rect().center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

} // namespace tarnik

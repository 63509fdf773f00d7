#pragma once

#include "Platform/Playback/PlatformPlayer.h"
#include "Platform/Playback/PlayerSurface.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace tarnik {

class PlatformPlayer;
class VideoOutput;

// The stand-in for a player layer: a widget that shows the video of the player it is given, fitted
// into its bounds with its aspect kept, over its background colour. It is a PlayerSurface: the app
// delegate takes the player off it in the background and gives it back in the foreground. Giving it a player attaches
// its video output to that player; giving it none (or another player) detaches it. The video output is
// made when first needed: making one starts the media framework, which a layer that never shows a
// video (the full player of a listening session, a launch) has no use for. GUI thread only.
class PlayerLayer : public QWidget, public PlayerSurface
{
    Q_OBJECT
public:
    explicit PlayerLayer(QWidget *parent = nullptr);
    ~PlayerLayer() override;

    PlatformPlayer *player() const override { return m_player; }
    void setPlayer(PlatformPlayer *player) override;

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

    // Whether a picture is shown: none before the first frame, nor without a player.
    bool hasFrame() const { return m_hasFrame; }
    // The layer's video sink (a QVideoSink), made on the first call.
    QObject *videoSink();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VideoOutput *m_output = nullptr;
    QPointer<PlatformPlayer> m_player;
    QColor m_backgroundColor = Qt::transparent;
    bool m_hasFrame = false;
};

} // namespace tarnik

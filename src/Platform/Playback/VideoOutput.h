#pragma once

#include <QImage>
#include <functional>

class QObject;

namespace tarnik {

// Where a player's video frames go: a sink of the media framework (a QVideoSink) that keeps the
// latest frame. Made by the media library (MediaModule::makeVideoOutput); the sink owns it. GUI thread.
class VideoOutput
{
public:
    virtual ~VideoOutput() = default;
    // The sink to hand to a player or a playback backend; it goes with its parent.
    virtual QObject *sink() = 0;
    // The latest frame: none before the first.
    virtual bool hasFrame() const = 0;
    virtual QImage frameImage() const = 0;
    // Called each time a frame arrives.
    virtual void setFrameHandler(std::function<void()> handler) = 0;
};

} // namespace tarnik

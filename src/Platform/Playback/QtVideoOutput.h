#pragma once

#include "Platform/Playback/VideoOutput.h"

#include <QVideoFrame>
#include <QVideoSink>

namespace tarnik {

// A VideoOutput on Qt Multimedia's video sink. In the media library; GUI thread.
class QtVideoOutput : public QVideoSink, public VideoOutput
{
    Q_OBJECT
public:
    explicit QtVideoOutput(QObject *parent = nullptr);

    QObject *sink() override { return this; }
    bool hasFrame() const override { return m_frame.isValid(); }
    QImage frameImage() const override { return m_frame.toImage(); }
    void setFrameHandler(std::function<void()> handler) override { m_handler = std::move(handler); }

private:
    QVideoFrame m_frame;
    std::function<void()> m_handler;
};

} // namespace tarnik

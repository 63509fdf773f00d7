/*
 * Each frame the sink receives is stored before the handler runs, so the handler's calls to
 * hasFrame and frameImage see that frame.
 */
#include "Platform/Playback/QtVideoOutput.h"

namespace tarnik {

QtVideoOutput::QtVideoOutput(QObject *parent)
    : QVideoSink(parent)
{
    connect(this, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        m_frame = frame;
        if (m_handler)
            m_handler();
    });
}

} // namespace tarnik

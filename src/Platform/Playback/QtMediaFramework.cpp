/*
 * Queries the default audio device and the decodable formats only to set Qt Multimedia up, and
 * discards both results.
 */
#include "Platform/Playback/QtMediaFramework.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaFormat>

namespace tarnik::QtMediaFramework {

void start()
{
    (void)QMediaDevices::defaultAudioOutput();
    (void)QMediaFormat().supportedFileFormats(QMediaFormat::Decode);
}

} // namespace tarnik::QtMediaFramework

#pragma once

#include <functional>

namespace tarnik::PipelineLoadGate {

// Runs load, a QMediaPlayer::setSource on the GUI thread (where every player lives), so that it
// cannot deadlock with the pipeline it starts.
//
// Qt 6.4's GStreamer player ends setSource with a flushing seek, sent right after it set the new
// pipeline going towards paused. When the pipeline's streaming thread is quick enough to expose the
// decoded stream meanwhile, the player's "pad-added" handler there adds and starts its outputs while
// the seek passes through them from the other end: each thread holds a lock the other one waits for,
// and both wait for ever (the GUI thread in setSource, the streaming thread in the handler). More
// often they do not deadlock, but the pipeline then ends at once where it starts: the item ends
// without a sound. Both happen when the GUI thread is held up inside setSource, on a busy machine.
//
// So a decoder made during load is held at the start of its "pad-added" (before the player's own
// handler) until load returns: the seek then finds no output to pass through and returns at once, and
// the outputs are connected right after. Only the decoders load makes are held, and for at most a
// couple of seconds, so no other pipeline waits for it. Without GStreamer (another media backend)
// load just runs.
void run(const std::function<void()> &load);

} // namespace tarnik::PipelineLoadGate

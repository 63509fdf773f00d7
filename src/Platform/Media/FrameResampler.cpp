/*
 * Keeps one libswresample context that converts decoded frames into a fixed output layout, sample
 * format and rate. follow() must succeed before context() is used. It rebuilds the context only
 * when a frame's format, rate or channel layout differs from the previous set-up. reset() drops
 * the context so the next follow() builds a new one. planesFrom() gives plane pointers offset to a
 * starting sample, for passing a partly used frame to swr_convert.
 */
#include "Platform/Media/FrameResampler.h"

extern "C" {
#include <libswresample/swresample.h>
}

namespace tarnik {

void FrameResampler::Free::operator()(SwrContext *context) const
{
    // swr_free nulls only this local copy of the pointer.
    swr_free(&context);
}

FrameResampler::FrameResampler() = default;

FrameResampler::~FrameResampler()
{
    // m_layout may own a custom channel map copied from a frame, so it is released here.
    av_channel_layout_uninit(&m_layout);
}

bool FrameResampler::follow(const AVFrame *frame, int rate, int fallbackChannels, const AVChannelLayout &layout,
    AVSampleFormat format, int outputRate)
{
    AVChannelLayout input = {};
    // A layout with unspecified order or no channels becomes the default for its count (two
    // channels give stereo); with zero channels, fallbackChannels decides.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
        av_channel_layout_default(
            &input, frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : fallbackChannels);
    else if (av_channel_layout_copy(&input, &frame->ch_layout) < 0)
        return false;
    // Same input as before: the existing context, and any samples it buffers, are kept and the
    // fresh copy is freed.
    if (m_context && m_format == frame->format && m_rate == rate && av_channel_layout_compare(&m_layout, &input) == 0) {
        av_channel_layout_uninit(&input);
        return true;
    }
    m_context.reset();
    av_channel_layout_uninit(&m_layout);
    // The old layout was uninitialised just above, so taking over input's contents leaks nothing.
    m_layout = input;
    m_format = frame->format;
    m_rate = rate;
    SwrContext *context = nullptr;
    // FFmpeg only reads the output layout; this version's declaration is not const.
    if (swr_alloc_set_opts2(&context, const_cast<AVChannelLayout *>(&layout), format, outputRate, &m_layout, AVSampleFormat(frame->format), rate, 0,
            nullptr)
            < 0
        || swr_init(context) < 0) {
        // m_context stays null after a failure, so the next follow() rebuilds even for identical
        // input.
        swr_free(&context);
        return false;
    }
    m_context.reset(context);
    return true;
}

void FrameResampler::reset()
{
    m_context.reset();
    m_format = -1;
    m_rate = 0;
}

bool FrameResampler::planesFrom(const AVFrame *frame, int first, const uint8_t *(&planes)[AV_NUM_DATA_POINTERS])
{
    const bool planar = av_sample_fmt_is_planar(AVSampleFormat(frame->format));
    const int bytes = av_get_bytes_per_sample(AVSampleFormat(frame->format));
    const int channels = frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : 1;
    const int planeCount = planar ? channels : 1;
    if (planeCount > AV_NUM_DATA_POINTERS)
        return false;
    for (int plane = 0; plane < planeCount; ++plane)
        planes[plane] = frame->extended_data[plane] + size_t(first) * size_t(bytes) * size_t(planar ? 1 : channels);
    return true;
}

} // namespace tarnik

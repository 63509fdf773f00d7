// The Qt Multimedia backend's guard against a pipeline that stalls while it plays, driven by a real
// GStreamer pipeline made to stall from inside.

#include "Platform/Playback/QtPlaybackBackend.h"

#include "MediaFixtures.h"

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <cstring>
#include <gst/gst.h>
#include <gtest/gtest.h>

namespace tarnik {
namespace {

// Holds the data on its way to the player's sound output, as a stalled sound stream does, until the
// pipeline is torn down. The pipeline is found as the bin a source decoder is added to.
class SoundOutputStall
{
public:
    SoundOutputStall()
    {
        gst_init(nullptr, nullptr);
        m_signal = g_signal_lookup("element-added", GST_TYPE_BIN);
        m_hook = g_signal_add_emission_hook(m_signal, 0, &SoundOutputStall::onElementAdded, this, nullptr);
    }

    ~SoundOutputStall()
    {
        g_signal_remove_emission_hook(m_signal, m_hook);
        if (m_pad) {
            gst_pad_remove_probe(m_pad, m_probe);
            gst_object_unref(m_pad);
        }
        if (GstObject *pipeline = m_pipeline.load())
            gst_object_unref(pipeline);
    }

    // Starts holding the data that reaches the sound output of the pipeline loaded last.
    bool start()
    {
        GstObject *pipeline = m_pipeline.load();
        if (!pipeline || m_pad)
            return false;
        GstIterator *elements = gst_bin_iterate_recurse(GST_BIN(pipeline));
        GValue item = G_VALUE_INIT;
        while (!m_pad && gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
            auto *element = GST_ELEMENT(g_value_get_object(&item));
            if (!GST_IS_BIN(element) && GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SINK)
                && std::strstr(G_OBJECT_TYPE_NAME(element), "Pulse"))
                m_pad = gst_element_get_static_pad(element, "sink");
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(elements);
        if (!m_pad)
            return false;
        m_holding = true;
        m_probe = gst_pad_add_probe(m_pad, GST_PAD_PROBE_TYPE_BUFFER, &SoundOutputStall::onBuffer, this, nullptr);
        return true;
    }

    // The stall ended because the pipeline let go of its output.
    bool released() const { return m_released; }

private:
    static gboolean onElementAdded(GSignalInvocationHint *, guint count, const GValue *values, gpointer data)
    {
        auto *self = static_cast<SoundOutputStall *>(data);
        auto *element = count >= 2 ? static_cast<GObject *>(g_value_get_object(&values[1])) : nullptr;
        if (element && std::strcmp(G_OBJECT_TYPE_NAME(element), "GstURIDecodeBin") == 0) {
            GstObject *expected = nullptr;
            auto *bin = GST_OBJECT(g_value_get_object(&values[0]));
            if (self->m_pipeline.compare_exchange_strong(expected, bin))
                gst_object_ref(bin);
        }
        return TRUE;
    }

    // Runs on the streaming thread: it stands still, as a sink whose stream no longer plays does,
    // until the pipeline stops and flushes its pads. Later buffers pass.
    static GstPadProbeReturn onBuffer(GstPad *pad, GstPadProbeInfo *, gpointer data)
    {
        auto *self = static_cast<SoundOutputStall *>(data);
        if (!self->m_holding)
            return GST_PAD_PROBE_OK;
        while (!GST_PAD_IS_FLUSHING(pad))
            g_usleep(10'000);
        self->m_holding = false;
        self->m_released = true;
        return GST_PAD_PROBE_DROP;
    }

    guint m_signal = 0;
    gulong m_hook = 0;
    std::atomic<GstObject *> m_pipeline { nullptr };
    GstPad *m_pad = nullptr;
    gulong m_probe = 0;
    std::atomic<bool> m_holding { false };
    std::atomic<bool> m_released { false };
};

// Loads the song and plays it until it is half a second in.
::testing::AssertionResult playsPastHalfASecond(QtPlaybackBackend &backend, const QString &song)
{
    if (song.isEmpty())
        return ::testing::AssertionFailure() << "ffmpeg could not make the fixture";
    backend.setSource(song);
    backend.play();
    if (!QTest::qWaitFor([&] { return backend.isPlaying() && backend.position() > 500'000; }, 15'000))
        return ::testing::AssertionFailure() << "it did not play: at " << backend.position() << " us";
    return ::testing::AssertionSuccess();
}

TEST(QtPlaybackBackend, APipelineThatStallsWhilePlayingPlaysOnFromWhereItStoodAndEnds)
{
    test::MediaFixtures fixtures;
    SoundOutputStall stall;
    QtPlaybackBackend backend;
    int ends = 0;
    QObject::connect(&backend, &PlaybackBackend::endOfMedia, [&] { ++ends; });
    ASSERT_TRUE(playsPastHalfASecond(backend, fixtures.file(test::MediaFixtures::Kind::ogg, 4.0)));

    ASSERT_TRUE(stall.start()) << "the pipeline's sound output was not found";
    // Held, the position stands still a little past where the hold began.
    qint64 stoodAtUs = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const qint64 before = backend.position();
            QTest::qWait(300);
            stoodAtUs = backend.position();
            return stoodAtUs == before;
        },
        5'000));
    ASSERT_GT(stoodAtUs, 500'000);

    // It plays on from about there, through the rest of the song (the sound it plays takes as long
    // as what was left), and ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stall.released(); }, 15'000)) << "it still stands";
    QElapsedTimer sinceRelease;
    sinceRelease.start();
    EXPECT_NEAR(double(backend.position()), double(stoodAtUs), 100'000.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends > 0; }, 15'000)) << "it stands at " << backend.position() << " us";
    const qint64 leftUs = backend.duration() - stoodAtUs;
    EXPECT_GT(sinceRelease.elapsed() * 1000, leftUs - 500'000) << "it skipped part of the song";
}

TEST(QtPlaybackBackend, AfterAMoveWhilePlayingThePositionRunsOnWithTheSound)
{
    // The pipeline's own position stands for a second or more after such a move while the sound
    // plays on, then jumps ahead: the time shown would stick, then skip.
    test::MediaFixtures fixtures;
    QtPlaybackBackend backend;
    int seeksFinished = 0;
    QObject::connect(&backend, &PlaybackBackend::seekFinished, [&] { ++seeksFinished; });
    ASSERT_TRUE(playsPastHalfASecond(backend, fixtures.file(test::MediaFixtures::Kind::ogg, 5.0)));

    QElapsedTimer clock;
    clock.start();
    // When the position was reported, and where, as the player's observers see it, and as asked.
    struct Track
    {
        qint64 lastMs = 0;
        qint64 lastUs = -1;
        qint64 longestStandMs = 0;
        qint64 largestJumpUs = 0;
        qint64 previousMs = -1;
        qint64 longestGapMs = 0;
        void note(qint64 ms, qint64 us)
        {
            if (previousMs >= 0)
                longestGapMs = std::max(longestGapMs, ms - previousMs);
            previousMs = ms;
            if (lastUs >= 0 && us == lastUs) {
                longestStandMs = std::max(longestStandMs, ms - lastMs);
                return;
            }
            if (lastUs >= 0)
                largestJumpUs = std::max(largestJumpUs, us - lastUs);
            lastMs = ms;
            lastUs = us;
        }
    };
    Track reported;
    Track asked;
    backend.seek(1'000'000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seeksFinished == 1; }, 15'000));
    // Once the sound has started from the target, it runs on with the clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.position() > 1'000'000; }, 15'000));
    const qint64 startMs = clock.elapsed();
    const qint64 startUs = backend.position();
    QObject::connect(
        &backend, &PlaybackBackend::positionChanged, [&](qint64 us) { reported.note(clock.elapsed(), us); });
    while (clock.elapsed() - startMs < 2'000) {
        QTest::qWait(20);
        asked.note(clock.elapsed(), backend.position());
    }
    reported.note(clock.elapsed(), backend.position());
    for (const auto &[what, track] : { std::pair { "asked", asked }, std::pair { "reported", reported } }) {
        SCOPED_TRACE(what);
        EXPECT_LT(track.longestStandMs, 400);
        EXPECT_LT(track.longestGapMs, 400);
        EXPECT_LT(track.largestJumpUs, 400'000);
    }
    EXPECT_NEAR(double(backend.position() - startUs), double((clock.elapsed() - startMs) * 1000), 400'000.0);
    EXPECT_TRUE(backend.isPlaying());
}

} // namespace
} // namespace tarnik

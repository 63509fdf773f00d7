#include "Platform/Playback/PipelineLoadGate.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <glib-object.h>
#include <mutex>
#include <thread>

namespace tarnik::PipelineLoadGate {

namespace {

struct Gate
{
    std::mutex mutex;
    std::condition_variable loadReturned;
    // The thread running a load, and which load it is: a decoder made by a load is held while that
    // load runs.
    std::thread::id loadingThread;
    std::uint64_t load = 0;
    // Loads under way on that thread: a handler of the player's signals may start another one.
    int depth = 0;
};

Gate &gate()
{
    static Gate instance;
    return instance;
}

GQuark madeByLoad()
{
    static const GQuark quark = g_quark_from_static_string("tarnik-made-by-load");
    return quark;
}

bool isSourceDecoder(GObject *object)
{
    // The element QMediaPlayer reads a URL with; its "pad-added" is where the outputs are connected.
    return object && std::strcmp(G_OBJECT_TYPE_NAME(object), "GstURIDecodeBin") == 0;
}

// GstBin::element-added: marks a source decoder added to a pipeline by the running load.
gboolean onElementAdded(GSignalInvocationHint *, guint count, const GValue *values, gpointer)
{
    if (count < 2 || !G_VALUE_HOLDS_OBJECT(&values[1]))
        return TRUE;
    GObject *element = static_cast<GObject *>(g_value_get_object(&values[1]));
    if (!isSourceDecoder(element))
        return TRUE;
    Gate &g = gate();
    const std::lock_guard lock(g.mutex);
    if (g.depth > 0 && g.loadingThread == std::this_thread::get_id())
        g_object_set_qdata(element, madeByLoad(), reinterpret_cast<gpointer>(std::uintptr_t(g.load)));
    return TRUE;
}

// GstElement::pad-added, before any handler: a decoder of the running load waits for it to return.
gboolean onPadAdded(GSignalInvocationHint *, guint count, const GValue *values, gpointer)
{
    if (count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0]))
        return TRUE;
    GObject *element = static_cast<GObject *>(g_value_get_object(&values[0]));
    const auto load = std::uint64_t(reinterpret_cast<std::uintptr_t>(g_object_get_qdata(element, madeByLoad())));
    if (load == 0)
        return TRUE;
    Gate &g = gate();
    std::unique_lock lock(g.mutex);
    // The load's own thread never waits for itself. The limit is a safety net: were a load to wait
    // for this decoder in some way not foreseen, it goes on after a stall rather than hanging.
    if (g.loadingThread == std::this_thread::get_id())
        return TRUE;
    g.loadReturned.wait_for(lock, std::chrono::seconds(2), [&] { return g.depth == 0 || g.load != load; });
    return TRUE;
}

// Adds the hooks once GStreamer has registered its types, that is once a QMediaPlayer was made.
bool hooksInstalled()
{
    static bool installed = false;
    if (installed)
        return true;
    const GType binType = g_type_from_name("GstBin");
    const GType elementType = g_type_from_name("GstElement");
    if (!binType || !elementType)
        return false;
    // The signals are looked up on classes that stay loaded for the life of the program.
    g_type_class_ref(binType);
    const guint elementAdded = g_signal_lookup("element-added", binType);
    const guint padAdded = g_signal_lookup("pad-added", elementType);
    if (!elementAdded || !padAdded)
        return false;
    g_signal_add_emission_hook(elementAdded, 0, onElementAdded, nullptr, nullptr);
    g_signal_add_emission_hook(padAdded, 0, onPadAdded, nullptr, nullptr);
    installed = true;
    return true;
}

} // namespace

void run(const std::function<void()> &load)
{
    if (!hooksInstalled()) {
        load();
        return;
    }
    Gate &g = gate();
    {
        const std::lock_guard lock(g.mutex);
        if (g.depth++ == 0) {
            g.loadingThread = std::this_thread::get_id();
            ++g.load;
        }
    }
    load();
    {
        const std::lock_guard lock(g.mutex);
        if (--g.depth == 0)
            g.loadingThread = {};
    }
    g.loadReturned.notify_all();
}

} // namespace tarnik::PipelineLoadGate

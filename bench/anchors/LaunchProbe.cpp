// Times one program's launch as bench/launch needs it:
//
//   bench_launch_probe RSS_AFTER_SECONDS COMMAND [ARGUMENTS...]
//
// Spawns COMMAND in a process group of its own and prints one line of key=value pairs:
//   mapped_ms  spawn to the first top-level window mapped on the display ($DISPLAY, no window
//              manager: top-level windows are the root's children);
//   paint_ms   spawn to the "first-paint <ns>" line the program writes to standard output, when it
//              writes one (the app does while TARNIK_BENCH_FIRST_PAINT is set; the bare window
//              always does); -1 otherwise;
//   rss_kib    the resident memory of the spawned process RSS_AFTER_SECONDS after its window mapped
//              (0: not measured).
// Then it ends the process group. Exits 1 when no window maps within 30 s.
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long rssKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RSS_AFTER_SECONDS COMMAND [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    const double rssAfter = std::atof(argv[1]);
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "launch probe: no display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    int out[2];
    if (pipe(out) != 0)
        return 2;
    const long long spawned = nowNs();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    close(out[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);

    long long mapped = -1;
    long long painted = -1;
    std::string output;
    const long long deadline = spawned + 30'000'000'000LL;
    // Waits for the map, and for a first-paint line for as long as one may still come (5 s).
    while (nowNs() < deadline && (mapped < 0 || (painted < 0 && nowNs() < mapped + 5'000'000'000LL))) {
        pollfd fds[2] = { { xcb_get_file_descriptor(connection), POLLIN, 0 }, { out[0], POLLIN, 0 } };
        poll(fds, 2, 50);
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && mapped < 0) {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (map->event == root && !map->override_redirect)
                    mapped = nowNs();
            }
            std::free(event);
        }
        char buffer[256];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0)
            output.append(buffer, size_t(n));
        const auto at = output.find("first-paint ");
        if (painted < 0 && at != std::string::npos && output.find('\n', at) != std::string::npos)
            painted = std::atoll(output.c_str() + at + 12);
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "launch probe: %s ended before its window mapped\n", argv[2]);
            return 1;
        }
    }
    long rss = 0;
    if (mapped >= 0 && rssAfter > 0) {
        usleep(useconds_t(rssAfter * 1e6));
        rss = rssKib(child);
    }
    kill(-child, SIGTERM);
    for (int i = 0; i < 50 && waitpid(child, nullptr, WNOHANG) == 0; ++i)
        usleep(20000);
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
    xcb_disconnect(connection);
    if (mapped < 0) {
        std::fprintf(stderr, "launch probe: no window of %s mapped\n", argv[2]);
        return 1;
    }
    std::printf("mapped_ms=%.1f paint_ms=%.1f rss_kib=%ld\n", (mapped - spawned) / 1e6,
        painted < 0 ? -1.0 : (painted - spawned) / 1e6, rss);
    return 0;
}

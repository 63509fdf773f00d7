// How the browser's costs grow with the folder, each measured in interleaved pairs in one run and
// given as min and median:
//  - OpenFolder/N: a browser level opening a folder of N empty files until its first page is on
//    screen, against `ls -v` listing the same folder (the ratio), and the longest the GUI thread
//    went without handling events meanwhile (longest_stall_ms, in the thread's own CPU time, as
//    for every stall below);
//  - EndPaging/N: End pressed in the level again and again, each press bringing the next page of
//    100, until all N are loaded: the press's reaction (the key handled, the page built and laid
//    out, in wall time) over the first ten presses against the last ten (end_to_start: 1 means no
//    growth), and the longest stall;
//  - VideoTap: a tap on a video's row until the player plays it with its metadata, the longest the
//    GUI thread was busy at a stretch meanwhile (the first tap after the level opened, which also
//    starts the media framework, then a tap on another video), against a 50 ms budget.
//  - PagedSongsMemory: Page Down pressed in a level of 10,000 tagged songs again and again, each
//    screen waited for until its rows have filled in (tags and cover), until the last row has;
//    the process's resident memory (VmRSS, in MiB) then and before the level opened, to set beside
//    a file manager's after the same walk. It runs first, so no other case's memory is in it.
// Fixtures are made once into $XDG_CACHE_HOME/tarnik-bench (or ~/.cache/tarnik-bench). Take the
// figures of one run only: the machine's load weighs on both sides of each pair alike.
#include "App/Preferences.h"
#include "Browser/DirectoryNavigationController.h"
#include "Browser/DirectoryViewController.h"
#include "Entries/EntryViewModelController.h"
#include "Browser/EntryCell.h"
#include "BrowserBench.h"
#include "Platform/UI/AnimationDriver.h"
#include "Platform/UI/CollectionView.h"
#include "Platform/UI/DeviceProfile.h"
#include "Platform/UI/Window.h"
#include "Player/Player.h"
#include "Entries/Entry.h"
#include "BenchSupport.h"
#include "TaggedFiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <ctime>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

using namespace tarnik;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double minimum(const std::vector<double> &values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Runs the GUI thread's events until done() holds, sleeping while there are none; returns the
// longest single turn of the event loop in the GUI thread's own CPU time: how long input would
// have waited behind the app's own work. (Wall time would count the waits of a busy machine, whose
// scheduler hands the thread its turn late, as the app's.)
double waitFor(const std::function<bool()> &done, double timeoutMs = 600000)
{
    double longest = 0;
    QElapsedTimer overall;
    overall.start();
    while (!done() && overall.elapsed() < timeoutMs) {
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(2);
        const double before = threadCpuMs();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, threadCpuMs() - before);
    }
    return longest;
}

// The process's resident memory (VmRSS) in MiB, or -1 when /proc does not tell.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024; // given in kB
    }
    return -1;
}

using bench::Browser;

void OpenFolder(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString folder = bench::emptyFiles(count);
    bench::lsVersionSortSeconds(folder);
    std::vector<double> opens;
    std::vector<double> lists;
    double stall = 0;
    for (auto _ : state) {
        lists.push_back(bench::lsVersionSortSeconds(folder) * 1e3);
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMs();
        auto browser = std::make_unique<Browser>(folder);
        stall = std::max(stall, threadCpuMs() - cpu);
        DirectoryViewController *level = browser->level();
        stall = std::max(stall, waitFor([level] { return level->appliedListings() > 0; }));
        const double painting = threadCpuMs();
        browser->window.repaint();
        stall = std::max(stall, threadCpuMs() - painting);
        opens.push_back(double(timer.nsecsElapsed()) / 1e6);
        browser.reset();
        QCoreApplication::processEvents();
    }
    state.counters["open_ms_min"] = minimum(opens);
    state.counters["open_ms_median"] = median(opens);
    state.counters["ls_v_ms_min"] = minimum(lists);
    state.counters["ls_v_ms_median"] = median(lists);
    state.counters["ratio_median"] = median(opens) / median(lists);
    state.counters["longest_stall_ms"] = stall;
}

void EndPaging(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString folder = bench::emptyFiles(count);
    std::vector<double> first;
    std::vector<double> last;
    double stall = 0;
    for (auto _ : state) {
        Browser browser(folder);
        DirectoryViewController *level = browser.level();
        waitFor([level] { return level->appliedListings() > 0; });
        CollectionView *view = level->collectionView();
        view->setFocus();
        std::vector<double> presses;
        while (browser.rows() < count) {
            const int before = browser.rows();
            QElapsedTimer timer;
            timer.start();
            const double cpu = threadCpuMs();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &press);
            stall = std::max(stall, threadCpuMs() - cpu);
            stall = std::max(stall, waitFor([&] { return browser.rows() > before; }));
            view->repaint();
            presses.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        const size_t n = std::min<size_t>(10, presses.size() / 2);
        first.insert(first.end(), presses.begin(), presses.begin() + long(n));
        last.insert(last.end(), presses.end() - long(n), presses.end());
    }
    state.counters["press_ms_start_median"] = median(first);
    state.counters["press_ms_end_median"] = median(last);
    state.counters["press_ms_start_min"] = minimum(first);
    state.counters["press_ms_end_min"] = minimum(last);
    state.counters["end_to_start"] = median(last) / median(first);
    state.counters["longest_stall_ms"] = stall;
}

void PagedSongsMemory(benchmark::State &state)
{
    const QString folder = bench::taggedSongs();
    double before = 0;
    double resident = 0;
    for (auto _ : state) {
        before = residentMiB();
        Browser browser(folder);
        DirectoryViewController *level = browser.level();
        waitFor([level] { return level->appliedListings() > 0; });
        EntryViewModelController &model = level->entryViewModelController();
        CollectionView *view = level->collectionView();
        view->setFocus();
        // Every row on screen is filled in: its load (queued as its cell was configured) is done.
        const auto shownRowsFilledIn = [view, &model] {
            for (CollectionViewCell *cell : view->visibleCells()) {
                const auto *row = dynamic_cast<EntryCell *>(cell);
                if (row && row->identifier() && model.operation(*row->identifier()))
                    return false;
            }
            return true;
        };
        const auto lastShownRow = [view] {
            int last = -1;
            for (const IndexPath &indexPath : view->indexPathsForVisibleItems())
                last = std::max(last, indexPath.item);
            return last;
        };
        waitFor(shownRowsFilledIn);
        const int count = model.numberOfFiles();
        // The first presses may only move the highlight down the screen; many in a row that move
        // nothing mean the walk is stuck.
        int stuck = 0;
        while (browser.rows() < count || lastShownRow() < count - 1) {
            const int rows = browser.rows();
            const int last = lastShownRow();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &press);
            // At the last loaded row, the next page is on its way: Page Down goes on once it is in.
            waitFor([&] {
                return shownRowsFilledIn() && (browser.rows() == count || lastShownRow() < browser.rows() - 1);
            });
            stuck = browser.rows() == rows && lastShownRow() == last ? stuck + 1 : 0;
            if (stuck == 10) {
                state.SkipWithError("Page Down no longer moved through the rows");
                break;
            }
        }
        resident = residentMiB();
        if (browser.rows() != bench::kTaggedSongCount)
            state.SkipWithError("the songs' folder did not list in full");
    }
    state.counters["resident_mib_at_start"] = before;
    state.counters["resident_mib"] = resident;
    state.counters["rows"] = bench::kTaggedSongCount;
}

QString videos()
{
    const QString folder = bench::benchFolder(QStringLiteral("scale-videos"));
    // Long enough that neither ends (and the queue moves on) while a tap is timed.
    for (const char *name : { "clip-a-20s.mp4", "clip-b-20s.mp4" }) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        if (QFile::exists(path))
            continue;
        QProcess::execute(QStringLiteral("ffmpeg"),
            { QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=1280x720:rate=25:duration=20"),
                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=duration=20"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                QStringLiteral("-shortest"), path });
    }
    return folder;
}

void VideoTap(benchmark::State &state)
{
    const QString folder = videos();
    std::vector<double> cold;
    std::vector<double> warm;
    for (auto _ : state) {
        Browser browser(folder);
        DirectoryViewController *level = browser.level();
        waitFor([level] { return level->appliedListings() > 0; });
        for (int row = 0; row < 2; ++row) {
            // From the tap until the player plays the row and shows its metadata: the longest
            // the GUI thread was busy at a stretch.
            const double cpu = threadCpuMs();
            level->collectionView()->activateItem(IndexPath { row, 0 });
            double longest = threadCpuMs() - cpu;
            const QString path = level->entryViewModelController().entry(row)->path();
            longest = std::max(longest, waitFor(
                                            [&path] {
                                                Player &player = Player::shared();
                                                const auto entry = player.currentEntry();
                                                return entry && entry->path() == path && player.retrievedMetadata();
                                            },
                                            10000));
            (row == 0 ? cold : warm).push_back(longest);
        }
    }
    state.counters["first_tap_busy_ms_min"] = minimum(cold);
    state.counters["first_tap_busy_ms_median"] = median(cold);
    state.counters["next_tap_busy_ms_min"] = minimum(warm);
    state.counters["next_tap_busy_ms_median"] = median(warm);
    state.counters["budget_ms"] = 50;
}

// First: its figure is the memory of a process that has done nothing else.
BENCHMARK(PagedSongsMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(OpenFolder)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(EndPaging)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(VideoTap)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    const bench::TemporarySettings settings;
    return bench::runWidgetBenchmarks(argc, argv);
}

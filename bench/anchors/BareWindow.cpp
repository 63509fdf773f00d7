// The bare Qt Widgets window bench/launch compares the app with: one empty window of the app's
// size, nothing else. It writes "first-paint <ns>" (the system's monotonic clock) to standard
// output once its first frame has been painted, as the app does for the bench.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>

namespace {

class BareWindow : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0x17, 0x32, 0x4d));
        if (m_reported)
            return;
        m_reported = true;
        QTimer::singleShot(0, this, [] {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("first-paint %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stdout);
        });
    }

private:
    bool m_reported = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    BareWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(420, 720);
    window.show();
    return QApplication::exec();
}

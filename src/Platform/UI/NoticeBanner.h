#pragma once

#include <QLabel>

namespace tarnik {

class Window;

// A short notice over the top of the window that does not stop what the user is doing: it takes
// no input and no focus and goes by itself after kShownSeconds. A new notice replaces the one on
// screen and is shown for the full time again. Screen readers find it as a notification (its text
// is its accessible name) and read it out when it appears.
//
// GUI thread only; the banner is a child of its window and goes with it.
class NoticeBanner : public QLabel
{
    Q_OBJECT
public:
    static constexpr double kShownSeconds = 4.0;

    // Shows message over the window; replaces the window's notice if it shows one.
    static NoticeBanner *show(Window *window, const QString &message);
    // The window's notice on screen, or null.
    static NoticeBanner *current(const Window *window);

private:
    explicit NoticeBanner(Window *window);
    void place();
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Counts notices, so that the hiding of an earlier one leaves a later one up.
    quint64 m_generation = 0;
};

} // namespace tarnik

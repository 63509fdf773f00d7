#pragma once

#include <QObject>
#include <QPointer>

class QLabel;
class QToolButton;
class QWidget;

namespace tarnik {

// The band above a browser level's listing: the parent folder's path and the list/grid button.
// It starts hidden above the listing; a pull down past the top slides it in, scrolling on up
// slides it out, and the listing always starts right below it. The button comes before the
// listing in the Tab chain; its taking the focus slides the band in.
//
// Made by the level in its view (the screen's root), laying out the listing beside it. GUI thread
// only.
class DirectoryHeader : public QObject
{
public:
    static constexpr double kHeight = 43.0;

    DirectoryHeader(QWidget *root, QWidget *listing);

    QWidget *view() const { return m_view; }
    QLabel *pathLabel() const { return m_path; }
    QToolButton *layoutButton() const { return m_layoutButton; }
    // Where the band's top stands: 0 when shown, -kHeight when hidden.
    double top() const { return m_top; }

    // Hidden, with no animation (a level's first look).
    void reset();
    // Puts the band at its top and the listing below it, across the root's width.
    void layout();
    // Slides the band in or out.
    void animate(bool show);

    // The listing's drags and scrolls, which show and hide the band.
    void willBeginDragging(double contentOffsetY);
    void didEndDragging() { m_didBeginScrolling = false; }
    void didScroll(double contentOffsetY, bool isDecelerating);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_root;
    QPointer<QWidget> m_listing;
    QWidget *m_view = nullptr;
    QLabel *m_path = nullptr;
    QToolButton *m_layoutButton = nullptr;
    double m_top = -kHeight;
    double m_lastContentOffset = 0;
    bool m_didBeginScrolling = false;
    bool m_isAnimating = false;
};

} // namespace tarnik

#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

namespace tarnik {

class ViewController;
class PresentationController;

// The application window: it shows the root screen and, above it, the
// containers of presented screens. It plays the device's screen (its size is
// the screen size of DeviceProfile), tells the screens when that size changes
// and gives the root its appearance calls when shown and hidden. The key
// window is the one made key last. To screen readers, the widgets stacked
// under a presented screen are not among the window's children, and are
// neither visible nor showing, once it has come in and until it begins to
// leave. GUI thread only.
class Window : public QWidget
{
    Q_OBJECT
public:
    explicit Window(QWidget *parent = nullptr);
    ~Window() override;

    static Window *keyWindow();
    void makeKey();
    void makeKeyAndVisible();

    ViewController *rootViewController() const { return m_root; }
    // Takes ownership of the root; an earlier root is deleted.
    void setRootViewController(ViewController *root);

    void registerPresentation(PresentationController *presentation);
    void unregisterPresentation(PresentationController *presentation);
    // The screen presented last and still on screen; the root when none is.
    ViewController *topViewController() const;

    // Whether this child of the window lies under a presented screen that hides it from screen
    // readers now.
    bool isHiddenFromAccessibility(const QWidget *child) const;
    // The window's children that screen readers are told about, in stacking order.
    QList<QWidget *> accessibleChildren() const;
    // Presentations call it when what they hide may have changed; screen readers hear of each
    // child that went out of their sight or came back.
    void updateAccessibleLayers();

Q_SIGNALS:
    void sizeChanged(QSize size);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Keys nothing inside used: the screen on top may take them, and Escape
    // closes it (the desktop's escape gesture).
    void keyPressEvent(QKeyEvent *event) override;
    // Tab and Shift+Tab go round the screen presented on top only.
    bool focusNextPrevChild(bool next) override;

private:
    QPointer<ViewController> m_root;
    QList<QPointer<PresentationController>> m_presentations;
    // The children hidden from screen readers when they were last told.
    QList<QPointer<QWidget>> m_hiddenFromAccessibility;
    // An Escape pressed while a screen was leaving, for the screen under it once it has gone.
    QPointer<PresentationController> m_escapeAfter;
    QElapsedTimer m_escapePressed;
};

} // namespace tarnik

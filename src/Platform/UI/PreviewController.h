#pragma once

#include "Platform/UI/ViewController.h"

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace tarnik {

class PreviewController;

// One file the preview shows: its URL and the title to show (none: the file's name).
class PreviewControllerItem
{
public:
    virtual ~PreviewControllerItem() = default;
    virtual std::optional<QUrl> previewItemURL() const = 0;
    virtual std::optional<QString> previewItemTitle() const = 0;
};

// Feeds the preview its items. Held weakly: the owner keeps it alive while the preview shows.
class PreviewControllerDataSource
{
public:
    virtual ~PreviewControllerDataSource() = default;
    virtual int numberOfPreviewItems(PreviewController *) = 0;
    virtual PreviewControllerItem *previewItem(PreviewController *, int index) = 0;
};

// The document preview: shows one file at a time, paging between the items its data source
// gives. Pictures (every format Qt reads, large ones scaled down for display), text (UTF-8 or
// Latin-1, the first 1 MiB), PDF, audio and video (with play/pause and a position slider; the
// app's shared player pauses while the preview plays) and, for anything else, a card with the
// file's icon, name, size and type. Only regular files are ever opened, so a FIFO or a device
// never blocks it. GUI thread only.
class PreviewController : public ViewController
{
    Q_OBJECT
public:
    enum class Kind { image, text, pdf, media, other };
    static constexpr qint64 kTextLimit = 1024 * 1024;
    // Pictures larger than this on either side are scaled down for display.
    static constexpr int kMaximumImageSide = 4096;
    // Pictures with more pixels are not decoded at all: a small file can claim 30000 x 30000
    // pixels, and decoding and scaling those takes seconds and gigabytes.
    static constexpr qint64 kMaximumImagePixels = 100'000'000;

    explicit PreviewController(QObject *parent = nullptr);
    ~PreviewController() override;

    PreviewControllerDataSource *dataSource() const { return m_dataSourceObject || !m_dataSourceIsObject ? m_dataSource : nullptr; }
    void setDataSource(PreviewControllerDataSource *dataSource);

    int currentPreviewItemIndex() const { return m_index; }
    void setCurrentPreviewItemIndex(int index);
    void reloadData();

    // What the current page shows.
    Kind currentKind() const { return m_kind; }
    QWidget *currentContent() const { return m_content; }
    // The kind a file is previewed as.
    static Kind kindOf(const QString &path);

    // Pauses other playback when the preview starts playing; the app pauses its shared player
    // through it. None: nothing else is paused.
    static void setPauseOtherPlayback(std::function<void()> pause);
    // Tells the user that the file named fileName cannot be played: its Play was pressed and the
    // engine refused the file. The app shows the alert its player shows for a refused song. None:
    // the page alone says so.
    static void setShowCannotPlay(std::function<void(const QString &fileName)> show);

    // Reads the first kTextLimit bytes of a regular file as UTF-8, or Latin-1 when they are not
    // valid UTF-8; truncated tells whether the file is longer, binary whether the bytes hold a NUL
    // (no text does; the page then says so instead of showing them).
    struct Text
    {
        QString text;
        bool truncated = false;
        bool binary = false;
    };
    static std::optional<Text> readText(const QString &path, qint64 limit = kTextLimit);
    // Lines longer than this are shown broken into pieces of this length: laying out one line
    // costs time in its whole length, and the page is laid out on the GUI thread.
    static constexpr qsizetype kMaximumLineLength = 2000;
    // The text with every line longer than kMaximumLineLength broken; brokeLines tells whether any was.
    static QString withBoundedLines(const QString &text, bool *brokeLines = nullptr);
    // A picture for display, decoded at no more than `box` (at most kMaximumImageSide a side);
    // null when it cannot be read. Any thread: the preview decodes off the GUI thread.
    static QImage readImage(const QString &path, QSize box = {});

protected:
    void loadView() override;
    void viewWillDisappear(bool animated) override;

private:
    void showCurrent();
    QWidget *makeImagePage(const QString &path);
    QWidget *makeTextPage(const QString &path);
    QWidget *makePdfPage(const QString &path);
    QWidget *makeMediaPage(const QString &path);
    QWidget *makeCardPage(const QString &path, const QString &note = {});
    void updateBar();
    QString openablePath(const QString &path);
    void closeOpened();

    PreviewControllerDataSource *m_dataSource = nullptr;
    QPointer<QObject> m_dataSourceObject;
    bool m_dataSourceIsObject = false;
    int m_index = 0;
    Kind m_kind = Kind::other;
    QWidget *m_container = nullptr;
    QPointer<QWidget> m_content;
    QLabel *m_titleLabel = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    // The file shown, when only a descriptor reaches it (see openablePath()); -1 otherwise.
    int m_opened = -1;
    // The shown file's name, for the card.
    QString m_name;
};

} // namespace tarnik

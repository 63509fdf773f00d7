#pragma once

#include "Entries/EntryType.h"
#include "Platform/IndexPath.h"
#include "Platform/UI/PreviewDataSource.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace tarnik {

class Entry;
class EntryCell;
class EntryViewModel;
class EntryViewModelController;
class ViewController;

// What a tap on a browser row opens, by the row's type: a deeper level for a folder, the shared
// player for media, the image viewer for a picture (decoded off the GUI thread when the entry has
// none yet) and the document preview for anything else. The tapped row shows selected until what
// it opened is up.
//
// A child of the browser screen it serves, which presents what is opened; the listing model and
// the screen's own steps (a deeper level, the player) are handed in. GUI thread only.
class EntryOpener : public QObject
{
public:
    struct Actions
    {
        // Pushes a level for the folder.
        std::function<void(const QString &directory)> enterDirectory;
        // Plays the queue of media entries from `position`.
        std::function<void(const QList<std::shared_ptr<Entry>> &queue, int position)> play;
    };

    EntryOpener(ViewController *screen, EntryViewModelController &model, Actions actions);

    // Opens the row at indexPath, shown by cell.
    void open(const IndexPath &indexPath, EntryCell *cell);
    // Opens the image viewer for a picture entry with its picture; a picture that did not decode
    // goes to the document preview.
    void presentImageViewer(const std::shared_ptr<Entry> &entry, EntryCell *cell, const QImage &picture);

    // The data source of the document preview last opened.
    PreviewDataSource *previewDataSource() const { return m_previewDataSource; }

private:
    // Opens what the row is, once its type is known.
    void openAs(EntryType type, const std::shared_ptr<EntryViewModel> &viewModel, const std::shared_ptr<Entry> &entry,
        EntryCell *cell);
    // A later tap came before the answer about `tap`: its row lets go of its highlight, unless it
    // is the row tapped last, and the answer is dropped.
    bool overtaken(quint64 tap, EntryCell *target) const;

    ViewController *m_screen;
    EntryViewModelController &m_model;
    Actions m_actions;
    QPointer<PreviewDataSource> m_previewDataSource;
    // Counts the taps, so that the answer about a row tapped before the last one is dropped.
    quint64 m_taps = 0;
    QPointer<EntryCell> m_lastTapped;
};

} // namespace tarnik

#pragma once

#include "Import/MediaKind.h"
#include "Import/Metadata.h"
#include "Platform/IndexPath.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

namespace tarnik {

class BarButtonItem;
class DirectoryViewController;
class Entry;
class ViewController;

// The entries a browser level's edit mode has chosen and their way to the library: the toolbar's
// Import (the cap, then the destinations) and Select All (a walk through the media entries that
// pauses while an offer is open), and the offer of an AAC copy of audio the player cannot read,
// with the copy itself. One import at a time: a second choice while one is under way does nothing.
//
// A child of the level it serves; it reads and changes the level's edit mode, collection view and
// loader through the level's own interface. GUI thread only.
class ImportSelection : public QObject
{
public:
    static constexpr int maximumImportCount = 10;

    explicit ImportSelection(DirectoryViewController *level);

    // Import, a flexible space and Select All, for the level's toolbar.
    QList<BarButtonItem *> makeToolbarItems();
    BarButtonItem *importBarButtonItem() const { return m_importBarButtonItem; }
    BarButtonItem *selectAllBarButtonItem() const { return m_selectAllBarButtonItem; }

    const QSet<std::shared_ptr<Entry>> &selectedEntries() const { return m_selectedEntries; }
    // The toolbar follows on the next turn of the event loop.
    void setSelectedEntries(const QSet<std::shared_ptr<Entry>> &entries);
    // A row chosen in edit mode: refused beyond the cap, offered a copy when it is unreadable audio
    // (once a worker has read the file).
    // False when the row must not stay selected.
    bool choose(const std::shared_ptr<Entry> &entry);
    void unchoose(const std::shared_ptr<Entry> &entry);
    // Entries that proved no media since they were chosen leave the selection.
    void dropEntriesThatAreNoMedia();

    // The toolbar's Import item checks the cap and offers the destinations; a destination imports
    // the selection as that kind.
    void importSelectedEntries(BarButtonItem *sender);
    void importSelectedEntries(MediaKind kind);
    // The toolbar's Select All / Deselect All item.
    void toggleAllSelection(BarButtonItem *sender);
    int indexOfPresentedAlertView() const { return m_indexOfPresentedAlertView; }

    // The offer of an AAC copy, shown on presenter (the level by default). Once the copy is
    // written the level lists its directory again and `converted` goes on with the copy's path.
    using ConvertedHandler = std::function<void(const QString &copyPath)>;
    void offerConversion(
        const std::shared_ptr<Entry> &entry, ViewController *presenter = nullptr, ConvertedHandler converted = {});
    void convertToAAC(const std::shared_ptr<Entry> &entry, ConvertedHandler converted = {});

private:
    // The conversion itself, once the file's tags are at hand.
    void convertWithMetadata(const QString &path, const std::optional<Metadata> &metadata, ConvertedHandler converted);
    // Asks a worker whether the player reads the entry's file; answer follows on the GUI thread
    // (never when this is gone).
    void askIfReadable(const std::shared_ptr<Entry> &entry, std::function<void(bool readable)> answer);
    // The offer for a chosen entry, once no other sheet is up; none when the entry is no longer chosen.
    void offerWhenFree(const std::shared_ptr<Entry> &entry);
    void selectedEntriesChanged();
    void selectNextEntry();
    void waitForOfferSheet();
    void select(const std::shared_ptr<Entry> &entry, bool animated);
    void deselect(const std::shared_ptr<Entry> &entry, bool animated);
    void showCapAlert();

    DirectoryViewController *m_level;
    QSet<std::shared_ptr<Entry>> m_selectedEntries;
    BarButtonItem *m_importBarButtonItem = nullptr;
    BarButtonItem *m_selectAllBarButtonItem = nullptr;
    // The select-all walk's place; -1 once a copy has been asked for, which ends the walk.
    int m_indexOfPresentedAlertView = 0;
    // Counts the select-all walks (and Deselect All), so that a file's answer for a walk that
    // ended is dropped.
    quint64 m_walk = 0;
    // While the selection goes to the library: a second choice meanwhile would import it twice.
    bool m_isImporting = false;
};

} // namespace tarnik

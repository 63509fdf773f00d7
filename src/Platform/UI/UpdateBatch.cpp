/*
 * Records one batch of section and item changes as sets, so repeated indexes collapse, and then
 * checks them against the model's counts. apply must run before map: it fills m_sectionMap, the
 * old-to-new section mapping that map reads. Both use mapIndex for the index arithmetic, with
 * deletions in old indexes and insertions in new ones. apply returns the first count mismatch as
 * text.
 */
#include "Platform/UI/UpdateBatch.h"

#include <iterator>

namespace tarnik {

void UpdateBatch::insertItems(const QList<IndexPath> &indexPaths)
{
    for (const IndexPath &ip : indexPaths)
        insertedItems[ip.section].insert(ip.item);
}

void UpdateBatch::deleteItems(const QList<IndexPath> &indexPaths)
{
    for (const IndexPath &ip : indexPaths)
        deletedItems[ip.section].insert(ip.item);
}

void UpdateBatch::reloadItems(const QList<IndexPath> &indexPaths)
{
    reloadedItems.insert(indexPaths.begin(), indexPaths.end());
}

void UpdateBatch::insertSections(const QList<int> &sections)
{
    insertedSections.insert(sections.begin(), sections.end());
}

void UpdateBatch::deleteSections(const QList<int> &sections)
{
    deletedSections.insert(sections.begin(), sections.end());
}

void UpdateBatch::reloadSections(const QList<int> &sections)
{
    reloadedSections.insert(sections.begin(), sections.end());
}

std::optional<int> UpdateBatch::mapIndex(int index, const std::set<int> &deleted, const std::set<int> &inserted)
{
    if (deleted.count(index))
        return std::nullopt;
    // The old index loses one place for each deleted index below it, counted as the distance to
    // lower_bound.
    int rank = index - int(std::distance(deleted.begin(), deleted.lower_bound(index)));
    // Insertions are walked in ascending order, and each one at or below the running rank pushes
    // it up by one. Example: deleted {1,3}, inserted {0,2}, index 4: rank 4-2 = 2, then 3 after
    // insertion 0, then 4 after insertion 2; returns 4.
    for (int k : inserted) {
        if (k <= rank)
            ++rank;
        else
            break;
    }
    return rank;
}

QString UpdateBatch::apply(
    const std::vector<int> &oldCounts, const std::vector<int> &newCounts, const QString &itemsWord)
{
    const int oldSections = int(oldCounts.size());
    const int newSections = int(newCounts.size());
    // The section map is filled before the count check, so it is ready even when apply reports an
    // error.
    m_sectionMap.assign(size_t(oldSections), std::nullopt);
    for (int s = 0; s < oldSections; ++s)
        m_sectionMap[size_t(s)] = mapIndex(s, deletedSections, insertedSections);
    // New sections must equal old minus deleted plus inserted: with 3 old sections, 1 deleted and
    // 2 inserted, there must be 4.
    if (newSections != oldSections - int(deletedSections.size()) + int(insertedSections.size()))
        return QStringLiteral("Invalid update: invalid number of sections. There are %1 sections after the update, "
                              "but there were %2 before it, with %3 inserted and %4 deleted.")
            .arg(newSections)
            .arg(oldSections)
            .arg(insertedSections.size())
            .arg(deletedSections.size());
    for (int s = 0; s < oldSections; ++s) {
        const std::optional<int> ns = m_sectionMap[size_t(s)];
        // Deleted sections have no new count to check; reloaded ones may take any count.
        if (!ns || reloadedSections.count(s))
            continue;
        // Deleted items are keyed by old section, inserted items by new section, as recorded.
        const auto del = deletedItems.find(s);
        const auto ins = insertedItems.find(*ns);
        const int deleted = del == deletedItems.end() ? 0 : int(del->second.size());
        const int inserted = ins == insertedItems.end() ? 0 : int(ins->second.size());
        const int expected = oldCounts[size_t(s)] - deleted + inserted;
        // A mapped section past the end of the new counts reads as holding no items.
        const int actual = *ns < newSections ? newCounts[size_t(*ns)] : 0;
        if (actual != expected)
            return QStringLiteral("Invalid update: invalid number of %1 in section %2. The section holds %3 %1 after "
                                  "the update, but must hold %4: %5 before it, plus %6 inserted, minus %7 deleted.")
                .arg(itemsWord)
                .arg(*ns)
                .arg(actual)
                .arg(expected)
                .arg(oldCounts[size_t(s)])
                .arg(inserted)
                .arg(deleted);
    }
    // An empty string means every checked section adds up.
    return {};
}

std::optional<IndexPath> UpdateBatch::map(const IndexPath &old) const
{
    // Sections outside the range of the last apply land nowhere.
    if (old.section < 0 || size_t(old.section) >= m_sectionMap.size())
        return std::nullopt;
    const std::optional<int> ns = m_sectionMap[size_t(old.section)];
    // Items of deleted or reloaded sections, and reloaded items, land nowhere.
    if (!ns || reloadedSections.count(old.section) || reloadedItems.count(old))
        return std::nullopt;
    // A shared empty set for sections with no recorded changes, so mapIndex gets a reference in
    // every case.
    static const std::set<int> none;
    const auto del = deletedItems.find(old.section);
    const auto ins = insertedItems.find(*ns);
    const std::optional<int> item = mapIndex(
        old.item, del == deletedItems.end() ? none : del->second, ins == insertedItems.end() ? none : ins->second);
    if (!item)
        return std::nullopt;
    // The new item index comes first, then the new section.
    return IndexPath { *item, *ns };
}

} // namespace tarnik

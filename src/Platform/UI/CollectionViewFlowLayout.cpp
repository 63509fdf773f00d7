/*
 * Lays the items of each section into lines from left to right, starting a new line when the next
 * item would pass the width left between the section insets, and stores each item's frame, a
 * record per line, the header and footer rectangles and the section's bottom. Sizes and spacings
 * come from the delegate when it is a CollectionViewDelegateFlowLayout and answers, otherwise from
 * the layout's own properties. invalidateLayoutFrom marks a point from which prepare may rebuild
 * while keeping earlier frames; the queries only read what the last prepare stored.
 */
#include "Platform/UI/CollectionViewFlowLayout.h"

#include "Platform/UI/CollectionView.h"
#include "Platform/UI/CollectionViewDelegate.h"

#include <algorithm>

namespace tarnik {

void CollectionViewFlowLayout::invalidateLayoutFrom(const IndexPath &first)
{
    // When already invalid, an earlier index path replaces the stored resume point and a later one
    // is ignored; with no stored point a full rebuild is pending and stays so.
    if (!m_valid) {
        // Already invalid: resuming stays possible only from an earlier point than before.
        if (m_resumeFrom && first < *m_resumeFrom)
            m_resumeFrom = first;
        return;
    }
    m_valid = false;
    m_resumeFrom = first;
}

void CollectionViewFlowLayout::prepare(CollectionView *collectionView)
{
    // Taking the resume point out means the next prepare rebuilds everything unless
    // invalidateLayoutFrom is called again; the layout counts as valid even when there is no view.
    const std::optional<IndexPath> resume = std::exchange(m_resumeFrom, std::nullopt);
    m_valid = true;
    if (!collectionView) {
        m_sections.clear();
        m_contentSize = {};
        m_preparedWidth = -1.0;
        return;
    }
    const double width = collectionView->width();
    const int sectionCount = collectionView->numberOfSections();
    // Resuming needs the same width and section count as the last prepare and an in-range section;
    // otherwise every section is cleared and laid out again (a width of 400 becoming 390 rebuilds
    // all).
    const bool resumes = resume && width == m_preparedWidth && sectionCount == int(m_sections.size())
        && resume->section >= 0 && resume->section < sectionCount && resume->item >= 0;
    m_preparedWidth = width;
    int from = 0;
    if (resumes) {
        from = resume->section;
    } else {
        m_sections.clear();
        m_sections.resize(size_t(std::max(0, sectionCount)));
    }
    // Resuming at section 2 starts from the stored bottom of section 1, whose frames stay as they
    // were.
    double y = from > 0 ? m_sections[size_t(from - 1)].bottom : 0.0;
    for (int s = from; s < sectionCount; ++s)
        y = prepareSection(collectionView, s, y, resumes && s == from ? resume->item : 0);
    m_contentSize = QSizeF(width, y);
}

double CollectionViewFlowLayout::prepareSection(CollectionView *collectionView, int s, double top, int resumeItem)
{
    auto *flow = dynamic_cast<CollectionViewDelegateFlowLayout *>(collectionView->delegate());
    const double width = collectionView->width();
    Section &section = m_sections[size_t(s)];
    const EdgeInsets inset = (flow ? flow->insetForSection(collectionView, s) : std::nullopt).value_or(sectionInset);
    const double lineSpacing
        = (flow ? flow->minimumLineSpacing(collectionView, s) : std::nullopt).value_or(minimumLineSpacing);
    const double interitem
        = (flow ? flow->minimumInteritemSpacing(collectionView, s) : std::nullopt).value_or(minimumInteritemSpacing);
    const QSizeF footer
        = (flow ? flow->referenceSizeForFooter(collectionView, s) : std::nullopt).value_or(footerReferenceSize);
    const std::optional<QSizeF> uniformSize = flow ? flow->uniformSizeForItems(collectionView, s) : std::nullopt;
    const int count = collectionView->numberOfItems(s);

    double y = top;
    int lineFirst = 0;
    bool firstLine = true;
    // The spacing of the last line of several items; 0 until one is laid out.
    double columnGap = 0.0;
    // upper_bound finds the first line starting after item resumeItem - 1, so the line before it
    // holds that item. With lines starting at 0, 4 and 8, resumeItem 8 searches 7, stops at the
    // line starting at 8 and relays from the line starting at 4. A resumeItem of 0 or past the
    // count lays the whole section out again.
    const auto resumeLine = resumeItem > 0 && resumeItem <= count && !section.lines.empty()
        ? std::upper_bound(section.lines.begin(), section.lines.end(), resumeItem - 1,
              [](int item, const Line &line) { return item < line.first; })
        : section.lines.begin();
    if (resumeLine != section.lines.begin()) {
        // The line that held the item before the first new one is laid out again: as the last
        // line it may have been centred or kept in the columns above it.
        const Line &line = *std::prev(resumeLine);
        // State is restored to just before that line (its top, the column gap in force before it),
        // then it and every later line are dropped.
        firstLine = line.first == 0;
        y = line.previousBottom;
        columnGap = line.columnGapBefore;
        lineFirst = line.first;
        section.lines.erase(std::prev(resumeLine), section.lines.end());
    } else {
        const QSizeF header
            = (flow ? flow->referenceSizeForHeader(collectionView, s) : std::nullopt).value_or(headerReferenceSize);
        // A full pass puts the header, full width, at the section top and then adds the inset
        // before the first line.
        section.top = y;
        section.lines.clear();
        section.header.reset();
        if (header.height() > 0) {
            section.header = QRectF(0, y, width, header.height());
            y += header.height();
        }
        y += inset.top;
    }
    // The footer is placed again on every pass because the item count and the section height may
    // have changed.
    section.footer.reset();
    section.items.resize(size_t(std::max(0, count)));
    const double left = inset.left;
    // Clamped at zero; an item wider than the space still gets a line to itself, since the first
    // item of a line is never checked against it.
    const double available = std::max(0.0, width - inset.left - inset.right);
    // Sizes of the line being filled; placed once the line is full.
    std::vector<QSizeF> pending;
    const auto flush = [&](int end) {
        if (pending.empty())
            return;
        const double previousBottom = y;
        if (!firstLine)
            y += lineSpacing;
        firstLine = false;
        double used = 0.0;
        double tallest = 0.0;
        for (const QSizeF &sz : pending) {
            used += sz.width();
            tallest = std::max(tallest, sz.height());
        }
        const int n = int(pending.size());
        const double gapBefore = columnGap;
        double gap = interitem;
        double x = left;
        // Worked case with 300 available and 90-wide items, spacing 10: a full line of three uses
        // 270 and spreads with gap max(10, 30 / 2) = 15, recorded as the column gap. A last line
        // of two needs 90 + 90 + 15 = 195 ≤ 300, so it keeps gap 15 from the left. A lone item
        // with no earlier several-item line is centred at left + (300 - 90) / 2 = 105.
        if (end == count && columnGap > 0.0 && used + (n - 1) * columnGap <= available + 0.01) {
            // A last line that does not fill up stays in the columns of the lines above it,
            // from the left, rather than spreading out or centring a lone item.
            gap = columnGap;
        } else if (n == 1) {
            x = left + std::max(0.0, (available - used) / 2.0);
        } else {
            // Items stretch apart so the line's first and last items touch both insets.
            gap = std::max(interitem, (available - used) / double(n - 1));
            columnGap = gap;
        }
        for (int i = 0; i < n; ++i) {
            const QSizeF &sz = pending[size_t(i)];
            // Shorter items are centred vertically within the tallest of the line.
            section.items[size_t(lineFirst + i)] = QRectF(x, y + (tallest - sz.height()) / 2.0, sz.width(), sz.height());
            x += sz.width() + gap;
        }
        // The line's previous bottom and gap before it let a later resume rebuild this line from
        // the same starting state.
        section.lines.push_back({ lineFirst, n, y, y + tallest, previousBottom, gapBefore });
        y += tallest;
        pending.clear();
        lineFirst = end;
    };
    double lineWidth = 0.0;
    for (int i = lineFirst; i < count; ++i) {
        const QSizeF sz = uniformSize
            ? *uniformSize
            : (flow ? flow->sizeForItem(collectionView, IndexPath { i, s }) : std::nullopt).value_or(itemSize);
        const double needed = pending.empty() ? sz.width() : lineWidth + interitem + sz.width();
        // A small tolerance: widths computed as (width - spacing) / n must fit n to a line.
        if (!pending.empty() && needed > available + 0.01) {
            // The current item does not fit, so the line ends before it and the item opens the
            // next line.
            flush(i);
            lineWidth = 0.0;
        }
        lineWidth = pending.empty() ? sz.width() : lineWidth + interitem + sz.width();
        pending.push_back(sz);
    }
    // Passing count marks the final line so the column rule above can apply to it.
    flush(count);
    y += inset.bottom;
    if (footer.height() > 0) {
        section.footer = QRectF(0, y, width, footer.height());
        y += footer.height();
    }
    // The stored bottom is where the next section starts on a resume and what itemsInRect tests
    // against.
    section.bottom = y;
    return y;
}

std::optional<QRectF> CollectionViewFlowLayout::frameForItem(const IndexPath &indexPath) const
{
    // An index path outside the sections or items of the last prepare gives no frame.
    if (indexPath.section < 0 || size_t(indexPath.section) >= m_sections.size())
        return std::nullopt;
    const Section &section = m_sections[size_t(indexPath.section)];
    if (indexPath.item < 0 || size_t(indexPath.item) >= section.items.size())
        return std::nullopt;
    return section.items[size_t(indexPath.item)];
}

std::optional<QRectF> CollectionViewFlowLayout::frameForSupplementaryView(const QString &kind, int section) const
{
    if (section < 0 || size_t(section) >= m_sections.size())
        return std::nullopt;
    // Header and footer are stored as optional, so a section without one gives none; any other
    // kind also gives none.
    if (kind == kCollectionElementKindSectionHeader)
        return m_sections[size_t(section)].header;
    if (kind == kCollectionElementKindSectionFooter)
        return m_sections[size_t(section)].footer;
    return std::nullopt;
}

void CollectionViewFlowLayout::itemsInRect(
    const QRectF &rect, const std::function<void(const IndexPath &, const QRectF &)> &visit) const
{
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const Section &section = m_sections[s];
        // Whole sections outside the rectangle are skipped by their top and bottom.
        if (section.bottom < rect.top() || section.top > rect.bottom())
            continue;
        // Lines lie in increasing y, so the binary search finds the first line ending below the
        // rectangle's top, and the loop stops at the first line starting at or below its bottom.
        auto line = std::lower_bound(section.lines.begin(), section.lines.end(), rect.top(),
            [](const Line &l, double top) { return l.bottom <= top; });
        for (; line != section.lines.end() && line->top < rect.bottom(); ++line) {
            for (int i = line->first; i < line->first + line->count; ++i) {
                const QRectF &frame = section.items[size_t(i)];
                if (frame.intersects(rect))
                    visit(IndexPath { i, int(s) }, frame);
            }
        }
    }
}

void CollectionViewFlowLayout::supplementaryViewsInRect(
    const QRectF &rect, const std::function<void(const QString &, int, const QRectF &)> &visit) const
{
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const Section &section = m_sections[s];
        if (section.header && section.header->intersects(rect))
            visit(kCollectionElementKindSectionHeader, int(s), *section.header);
        if (section.footer && section.footer->intersects(rect))
            visit(kCollectionElementKindSectionFooter, int(s), *section.footer);
    }
}

std::optional<IndexPath> CollectionViewFlowLayout::indexPathForItem(const QPointF &point) const
{
    std::optional<IndexPath> found;
    // A tiny rectangle at the point narrows the search to the lines there; the first item frame
    // containing the point wins.
    itemsInRect(QRectF(point, QSizeF(0.001, 0.001)), [&](const IndexPath &ip, const QRectF &frame) {
        if (!found && frame.contains(point))
            found = ip;
    });
    return found;
}

} // namespace tarnik

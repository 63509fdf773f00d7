#pragma once

#include <QString>

namespace tarnik {

// A title as a slot of one line draws it: each run of line breaks and other control characters
// (tabs, carriage returns, the line and paragraph separators) becomes one space. A label of one
// line would otherwise lay such a title out on several lines and clip them all. Every one-line
// title slot (rows, the player's titles, bar titles) draws its text through this; the title
// itself, stored or passed on, keeps its characters. Any thread.
QString oneLineText(const QString &text);

} // namespace tarnik

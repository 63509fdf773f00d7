/*
 * Turns each run of line-breaking characters (control characters, tabs included, and line or
 * paragraph separators) into one space: "a\r\nb" becomes "a b". Nothing is trimmed.
 */
#include "Platform/UI/OneLineText.h"

#include <algorithm>

namespace tarnik {

namespace {

bool breaksTheLine(QChar c)
{
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

QString oneLineText(const QString &text)
{
    // Text with no break is returned as it is.
    if (std::none_of(text.cbegin(), text.cend(), breaksTheLine))
        return text;
    QString line;
    line.reserve(text.size());
    bool inBreak = false;
    for (const QChar c : text) {
        if (breaksTheLine(c)) {
            if (!inBreak)
                line.append(QLatin1Char(' '));
            inBreak = true;
            continue;
        }
        line.append(c);
        inBreak = false;
    }
    return line;
}

} // namespace tarnik

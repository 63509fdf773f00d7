#pragma once

#include <QIcon>
#include <QString>

namespace tarnik {

// An icon drawn from an SVG file: the file is read when the icon is first drawn, and each size it
// is drawn at is kept. Qt's own scalable icons read their file as they are made and again when
// first drawn, and load an icon engine plugin to do it; the tab bar's eight icons and the players'
// made that a good part of the launch's way to its first frame. Modes other than normal and active
// are drawn as the style draws them from the normal picture. A missing or unreadable file makes a
// null icon. GUI thread.
QIcon svgIcon(const QString &path);

} // namespace tarnik

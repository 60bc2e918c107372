#pragma once
// The window's own pictures, drawn with QPainter when first asked for: tool-button glyphs in a
// normal and a greyed form, the category and format images, the empty-list picture, the
// preview buttons, and the window icon made from the program's logo.

#include <QIcon>
#include <QPixmap>

namespace glyphs {

enum class Tool { Add, Remove, Clear, Start, Stop, Pause, Resume, Options, Skin };
enum class Small {
    MoveDown,
    MoveUp,
    Rename,
    Play,
    Pause,
    Stop,
    Mute,
    Unmute,
    Snapshot,
    Settings,
    Edit, // scissors: a row's editor, and the mark of an edited row
    Join, // film strips joined: the mark of a joined row (several parts into one file)
};

QPixmap tool(Tool t, bool greyed);    // 32 x 32
QPixmap small(Small s, bool greyed);  // 20 x 20
QPixmap categoryImage(int index);     // 24 x 24; the category image list (indexes 0..14)
QPixmap formatImage(int index);       // 40 x 40; the format image list (0 and 1)
QPixmap emptyListPicture(QSize size); // the picture over an empty file list
QIcon appIcon();                      // the logo at the usual icon sizes

} // namespace glyphs

// The builder's pictures: the five images of the expression tree and the
// glyphs of the extended interface's flat buttons.
//
// They are drawn with QPainter on a 16 x 16 grid rather than shipped as
// bitmaps, so that they stay sharp at any device pixel ratio and need no
// resource file. The tree images are indexed by the node's image index
// (kind, plus 2 when the node is negated); QVXRVEFormUnit reads the kind of
// a node from that index.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace qvx {

// The tree images in image-list order.
enum TQVXTreeImage {
  tiGroup = 0,            // two overlapping frames
  tiTerm = 1,             // a page with a magnifying glass
  tiOperator = 2,         // a brace with lines
  tiNegatedTerm = 3,      // the term image crossed out in red
  tiNegatedOperator = 4,  // the operator image crossed out in red
};
inline constexpr int QVXKTTreeImageCount = 5;

// The glyphs of the flat buttons that the tree images do not cover.
enum TQVXButtonGlyph {
  bgDelete,   // a cross
  bgUngroup,  // two overlapping frames with handles
};

inline constexpr int QVXKTImageSize = 16;

// One tree image, 16 x 16 device-independent pixels at the given ratio. An
// index outside 0..4 gives a transparent image.
QPixmap QVXKTTreeImagePixmap(int Index, qreal DevicePixelRatio = 1.0);
QPixmap QVXKTButtonGlyphPixmap(TQVXButtonGlyph Glyph, qreal DevicePixelRatio = 1.0);

// The same as icons, with pixmaps for ratios 1 and 2.
QIcon QVXKTTreeImageIcon(int Index);
QIcon QVXKTButtonGlyphIcon(TQVXButtonGlyph Glyph);

// The tree's image list: the five icons, made once per list.
class TQVXImageList {
public:
  TQVXImageList();
  int Count() const { return QVXKTTreeImageCount; }
  int Width() const { return QVXKTImageSize; }
  int Height() const { return QVXKTImageSize; }
  // An index outside the list gives a null icon.
  QIcon Icon(int Index) const;

private:
  QIcon FIcons[QVXKTTreeImageCount];
};

}  // namespace qvx

/*
 * Draws the small pictures of the search builder in code, as vector strokes on transparent
 * pixmaps, so that no image files are loaded here. The public functions pick shapes by index or
 * glyph, and Paint supplies the canvas and painter they draw with. Icons are made by rendering a
 * picture at ratios 1 and 2. TQVXImageList renders the tree icons once, when constructed, and then
 * hands out the stored ones.
 */
#include <qvx/builder/QVXRVEImages.h>

#include <QPainter>
#include <QPainterPath>

namespace qvx {

namespace {

// Strokes of one logical pixel sit on pixel centres, hence the .5 offsets.
const QColor kOutline(40, 60, 110);
const QColor kShade(90, 90, 90);
const QColor kBackFrame(255, 244, 200);
const QColor kFrontFrame(200, 225, 255, 230);
const QColor kCrossOut(220, 0, 0);

// The side is scaled to device pixels and the ratio is then set on the pixmap, so the drawing code
// uses the same logical coordinates at every ratio. The fill is needed because a new pixmap has
// undefined content.
QPixmap BlankPixmap(qreal Ratio) {
  const int Side = qRound(QVXKTImageSize * Ratio);
  QPixmap Pixmap(Side, Side);
  Pixmap.setDevicePixelRatio(Ratio);
  Pixmap.fill(Qt::transparent);
  return Pixmap;
}

// The back frame must come first: the front one overlaps it and, at alpha 230, lets it show
// through faintly.
void DrawFrames(QPainter& P) {
  P.setPen(QPen(kShade, 1));
  P.setBrush(kBackFrame);
  P.drawRect(QRectF(1.5, 1.5, 9, 8));
  P.setPen(QPen(kOutline, 1));
  P.setBrush(kFrontFrame);
  P.drawRect(QRectF(5.5, 6.5, 9, 8));
}

// The centres are the corners of the front frame in DrawFrames (5.5 + 9 = 14.5, 6.5 + 8 = 14.5),
// so both must change together.
void DrawHandles(QPainter& P) {
  P.setPen(Qt::NoPen);
  P.setBrush(Qt::black);
  for (QPointF Corner : {QPointF(5.5, 6.5), QPointF(14.5, 6.5), QPointF(5.5, 14.5), QPointF(14.5, 14.5)})
    P.drawRect(QRectF(Corner.x() - 1.5, Corner.y() - 1.5, 3, 3));
}

void DrawTerm(QPainter& P) {
  // The page, with its corner folded.
  QPainterPath Page;
  Page.moveTo(2.5, 1.5);
  Page.lineTo(8.5, 1.5);
  Page.lineTo(11.5, 4.5);
  Page.lineTo(11.5, 14.5);
  Page.lineTo(2.5, 14.5);
  Page.closeSubpath();
  P.setPen(QPen(kShade, 1));
  P.setBrush(Qt::white);
  P.drawPath(Page);
  P.drawPolyline(QPolygonF({QPointF(8.5, 1.5), QPointF(8.5, 4.5), QPointF(11.5, 4.5)}));
  P.setPen(QPen(QColor(150, 150, 150), 1));
  for (qreal Y : {4.5, 6.5, 8.5}) P.drawLine(QPointF(4, Y), QPointF(7.5, Y));
  // The magnifying glass over its lower right part.
  P.setPen(QPen(QColor(120, 70, 20), 2.2, Qt::SolidLine, Qt::RoundCap));
  // This end lies about 3.3 from the lens centre, just beyond the radius of 3.2, and its round cap
  // reaches back inside. The lens is drawn afterwards to cover it.
  P.drawLine(QPointF(11.6, 11.6), QPointF(14.6, 14.6));
  P.setPen(QPen(kOutline, 1.2));
  P.setBrush(QColor(170, 220, 255, 220));
  P.drawEllipse(QPointF(9.0, 9.5), 3.2, 3.2);
}

void DrawOperator(QPainter& P) {
  QPainterPath Brace;
  Brace.moveTo(6.5, 1.5);
  Brace.quadTo(4.5, 1.5, 4.5, 3.5);
  Brace.lineTo(4.5, 6.0);
  Brace.quadTo(4.5, 8.0, 2.0, 8.0);
  Brace.quadTo(4.5, 8.0, 4.5, 10.0);
  Brace.lineTo(4.5, 12.5);
  Brace.quadTo(4.5, 14.5, 6.5, 14.5);
  P.setPen(QPen(kOutline, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  P.setBrush(Qt::NoBrush);
  P.drawPath(Brace);
  P.setPen(QPen(kShade, 1.6, Qt::SolidLine, Qt::FlatCap));
  for (qreal Y : {3.5, 8.0, 12.5}) P.drawLine(QPointF(8.5, Y), QPointF(14.5, Y));
}

void DrawCrossOut(QPainter& P) {
  P.setPen(QPen(kCrossOut, 1.8, Qt::SolidLine, Qt::RoundCap));
  P.drawLine(QPointF(2, 2), QPointF(14, 14));
  P.drawLine(QPointF(14, 2), QPointF(2, 14));
}

template <typename Draw>
QPixmap Paint(qreal Ratio, Draw&& Painter) {
  QPixmap Pixmap = BlankPixmap(Ratio);
  QPainter P(&Pixmap);
  P.setRenderHint(QPainter::Antialiasing);
  Painter(P);
  return Pixmap;
}

QIcon TwoRatios(const QPixmap& One, const QPixmap& Two) {
  QIcon Icon;
  Icon.addPixmap(One);
  Icon.addPixmap(Two);
  return Icon;
}

}  // namespace

// Negated kinds paint the cross after the base picture, so it stays on top. An unknown index
// yields a fully transparent pixmap.
QPixmap QVXKTTreeImagePixmap(int Index, qreal DevicePixelRatio) {
  return Paint(DevicePixelRatio, [Index](QPainter& P) {
    switch (Index) {
      case tiGroup: DrawFrames(P); break;
      case tiTerm: DrawTerm(P); break;
      case tiOperator: DrawOperator(P); break;
      case tiNegatedTerm:
        DrawTerm(P);
        DrawCrossOut(P);
        break;
      case tiNegatedOperator:
        DrawOperator(P);
        DrawCrossOut(P);
        break;
      default: break;
    }
  });
}

QPixmap QVXKTButtonGlyphPixmap(TQVXButtonGlyph Glyph, qreal DevicePixelRatio) {
  return Paint(DevicePixelRatio, [Glyph](QPainter& P) {
    switch (Glyph) {
      case bgDelete:
        P.setPen(QPen(kCrossOut, 2.6, Qt::SolidLine, Qt::RoundCap));
        P.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        P.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
      case bgUngroup:
        DrawFrames(P);
        DrawHandles(P);
        break;
    }
  });
}

QIcon QVXKTTreeImageIcon(int Index) {
  return TwoRatios(QVXKTTreeImagePixmap(Index, 1.0), QVXKTTreeImagePixmap(Index, 2.0));
}

QIcon QVXKTButtonGlyphIcon(TQVXButtonGlyph Glyph) {
  return TwoRatios(QVXKTButtonGlyphPixmap(Glyph, 1.0), QVXKTButtonGlyphPixmap(Glyph, 2.0));
}

TQVXImageList::TQVXImageList() {
  for (int I = 0; I < QVXKTTreeImageCount; ++I) FIcons[I] = QVXKTTreeImageIcon(I);
}

// An index out of range gives a null icon instead of reading past the array.
QIcon TQVXImageList::Icon(int Index) const {
  if (Index < 0 || Index >= QVXKTTreeImageCount) return QIcon();
  return FIcons[Index];
}

}  // namespace qvx

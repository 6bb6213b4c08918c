// Series lines drawn straight into the chart image, pixel for pixel as QPainter draws them.
//
// A chart line is a 2-pixel solid pen with square caps between whole-pixel points, drawn without
// antialiasing, so QPainter sets a fixed set of pixels for each offset from the line's start to its
// end, wherever the line lies. The stamp of an offset is that set, found once by letting QPainter draw
// the line alone into a small image; drawing a line then copies its stamp's runs of pixels into the
// image at the line's start. Lines of one colour cover the union of their stamps, whatever their
// order, exactly as a QPainter::drawLines call does. (The pixels of a line do not depend on where it
// lies, as long as QPainter does not have to clip it.)
//
// Thread-safe: stamps are found under a lock and never change afterwards.
#pragma once

#include <QColor>
#include <QLine>

#include <vector>

class QImage;
class QPainter;

namespace stillpoint {

// The image a painter draws into when its lines can be stamped there: a 32-bit image drawn with no
// transformation, clip, antialiasing or opacity, with the normal composition; null otherwise.
QImage* stampableImage(QPainter& painter);

// Sets the pixels that QPainter::drawLines(lines, count) with chartPen(colour) would set, for every
// line that stays clear of the image's edges; a line that comes near them (QPainter clips it, which
// may move its pixels) is appended to notStamped instead, for the caller to draw with QPainter. The
// colour must be opaque.
void stampLines(QImage& image, const QLine* lines, int count, QColor colour, std::vector<QLine>& notStamped);

// Number of stamps found so far (for tests).
int lineStampCount();

}  // namespace stillpoint

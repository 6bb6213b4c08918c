#include "line_stamps.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "chart_painter.h"

namespace stillpoint {
namespace {

// The pixels [top, top + height) of one column, relative to the line's start point. Columns, not
// rows: a chart line is steep far more often than flat (one second per pixel column).
struct Run {
    int column;
    int top;
    int height;
};
struct Stamp {
    std::vector<Run> runs;
    // The box of the runs, relative to the line's start point (right and bottom excluded).
    int left = 0, top = 0, right = 0, bottom = 0;
};

// QPainter clips a line that reaches beyond the image, and the clipped line's pixels may differ from
// the whole line's; only lines whose pixels stay this far inside the image are stamped.
constexpr int kEdgeClearance = 2;

// QPainter draws the line alone, white on black, with this much room around it: the pen reaches one
// pixel beside the line and the square cap one pixel beyond each end. A stamp that touches the edge
// of its image is found again with more room.
constexpr int kFirstMargin = 4;

bool touchesEdge(const QImage& image) {
    const auto lit = [&image](int x, int y) { return image.pixel(x, y) != qRgb(0, 0, 0); };
    for (int x = 0; x < image.width(); ++x) {
        if (lit(x, 0) || lit(x, image.height() - 1)) return true;
    }
    for (int y = 0; y < image.height(); ++y) {
        if (lit(0, y) || lit(image.width() - 1, y)) return true;
    }
    return false;
}

Stamp findStamp(int dx, int dy) {
    for (int margin = kFirstMargin;; margin *= 2) {
        const int x0 = margin + std::max(0, -dx);
        const int y0 = margin + std::max(0, -dy);
        QImage scratch(std::abs(dx) + 2 * margin + 1, std::abs(dy) + 2 * margin + 1, QImage::Format_RGB32);
        scratch.fill(qRgb(0, 0, 0));
        {
            QPainter p(&scratch);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(chartPen(QColor(255, 255, 255)));
            const QLine line(x0, y0, x0 + dx, y0 + dy);
            p.drawLines(&line, 1);
        }
        if (touchesEdge(scratch) && margin < 64) continue;
        Stamp stamp;
        stamp.left = stamp.top = INT_MAX;
        stamp.right = stamp.bottom = INT_MIN;
        const auto lit = [&scratch](int x, int y) { return scratch.pixel(x, y) != qRgb(0, 0, 0); };
        for (int x = 0; x < scratch.width(); ++x) {
            int y = 0;
            while (y < scratch.height()) {
                if (!lit(x, y)) {
                    ++y;
                    continue;
                }
                const int top = y;
                while (y < scratch.height() && lit(x, y)) ++y;
                stamp.runs.push_back({x - x0, top - y0, y - top});
                stamp.left = std::min(stamp.left, x - x0);
                stamp.right = std::max(stamp.right, x - x0 + 1);
                stamp.top = std::min(stamp.top, top - y0);
                stamp.bottom = std::max(stamp.bottom, y - y0);
            }
        }
        if (stamp.runs.empty()) stamp.left = stamp.top = stamp.right = stamp.bottom = 0;
        return stamp;
    }
}

// Stamps by offset. Offsets with a small horizontal part (every line of the full views, most of the
// window view) are found by index; others through a map. Bounded: past kMaxStamps it starts afresh.
class StampCache {
public:
    const Stamp& get(int dx, int dy) {
        if (std::abs(dx) <= kNearDx && std::abs(dy) <= kNearDy) {
            auto& column = near_[static_cast<std::size_t>(dx + kNearDx)];
            if (column.empty()) column.resize(2 * kNearDy + 1);
            auto& slot = column[static_cast<std::size_t>(dy + kNearDy)];
            if (!slot) slot = make(dx, dy);
            return *slot;
        }
        auto& slot = far_[(static_cast<std::int64_t>(dx) << 32) ^ static_cast<std::uint32_t>(dy)];
        if (!slot) slot = make(dx, dy);
        return *slot;
    }

    int size() const { return count_; }

    // Called before a drawing's lines are stamped, so that no stamp in use goes away.
    void keepBounded() {
        if (count_ < kMaxStamps) return;
        for (auto& column : near_) column.clear();
        far_.clear();
        count_ = 0;
    }

    std::mutex mutex;

private:
    static constexpr int kNearDx = 64;
    static constexpr int kNearDy = 1024;
    static constexpr int kMaxStamps = 40000;

    std::unique_ptr<Stamp> make(int dx, int dy) {
        ++count_;
        return std::make_unique<Stamp>(findStamp(dx, dy));
    }

    std::vector<std::vector<std::unique_ptr<Stamp>>> near_ =
        std::vector<std::vector<std::unique_ptr<Stamp>>>(2 * kNearDx + 1);
    std::unordered_map<std::int64_t, std::unique_ptr<Stamp>> far_;
    int count_ = 0;
};

StampCache& stampCache() {
    static StampCache cache;
    return cache;
}

}  // namespace

QImage* stampableImage(QPainter& painter) {
    QPaintDevice* device = painter.device();
    if (device == nullptr || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied) {
        return nullptr;
    }
    // The pixels are the painter's alone: Qt copies an image that a painter is active on rather than
    // share it, so writing them moves nothing away from the painter.
    if (painter.hasClipping() || !painter.deviceTransform().isIdentity() ||
        painter.testRenderHint(QPainter::Antialiasing) || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return nullptr;
    }
    return image;
}

void stampLines(QImage& image, const QLine* lines, int count, QColor colour, std::vector<QLine>& notStamped) {
    const QRgb value = colour.rgb();
    const int width = image.width();
    const int height = image.height();
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    auto* const origin = reinterpret_cast<QRgb*>(bits);
    const auto fillColumn = [origin, stride, value](int x, int top, int bottom) {
        QRgb* pixel = origin + top * stride + x;
        for (int y = top; y < bottom; ++y, pixel += stride) *pixel = value;
    };

    // Neighbouring lines cover much the same pixels. Each image column gathers the rows its runs
    // cover while they touch or overlap, and is filled once at the end; a run apart from the rows
    // gathered so far is filled at once. Every pixel of every run is set either way.
    struct Rows {
        int top = INT_MAX;
        int bottom = INT_MIN;
    };
    thread_local std::vector<Rows> gathered;
    gathered.assign(static_cast<std::size_t>(width), Rows{});

    StampCache& cache = stampCache();
    std::lock_guard lock(cache.mutex);
    cache.keepBounded();
    for (int i = 0; i < count; ++i) {
        const QLine& line = lines[i];
        const Stamp& stamp = cache.get(line.dx(), line.dy());
        const int x0 = line.x1();
        const int y0 = line.y1();
        if (x0 + stamp.left < kEdgeClearance || y0 + stamp.top < kEdgeClearance ||
            x0 + stamp.right > width - kEdgeClearance || y0 + stamp.bottom > height - kEdgeClearance) {
            notStamped.push_back(line);
            continue;
        }
        for (const Run& run : stamp.runs) {
            const int x = x0 + run.column;
            const int top = y0 + run.top;
            const int bottom = top + run.height;
            Rows& rows = gathered[static_cast<std::size_t>(x)];
            if (rows.top > rows.bottom) {
                rows = {top, bottom};
            } else if (top <= rows.bottom && bottom >= rows.top) {
                rows.top = std::min(rows.top, top);
                rows.bottom = std::max(rows.bottom, bottom);
            } else {
                fillColumn(x, top, bottom);
            }
        }
    }
    for (int x = 0; x < width; ++x) {
        const Rows& rows = gathered[static_cast<std::size_t>(x)];
        if (rows.top < rows.bottom) fillColumn(x, rows.top, rows.bottom);
    }
}

int lineStampCount() {
    StampCache& cache = stampCache();
    std::lock_guard lock(cache.mutex);
    return cache.size();
}

}  // namespace stillpoint

// The chart drawn into an image: plot, grid, scale marks, time ticks, window and full views and
// bin averaging, checked pixel by pixel.
#include <memory>
#include <random>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "chart_painter.h"
#include "line_stamps.h"
#include "reference_chart_painter.h"

namespace stillpoint::shell_test {
namespace {

constexpr int kWidth = 1366;
// The plot leaves 30 free columns on each side, so an image 1366 wide holds a plot of 1306, and
// the left 30 are the offset that tickX adds.
constexpr int kPlotWidth = kWidth - 60;
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kGrid = qRgb(232, 232, 232);
const QRgb kPlot = qRgb(248, 248, 248);

QRgb colourOf(ChartSeries s) { return chartSeriesStyle(s).colour.rgb(); }

// Each test gets its own ProgramState and a white image. inputs() fills the state and derives
// ChartInputs from it, draw() paints them onto image_, and at() reads single pixels back. image_
// keeps what was painted, so fill it with white before a second drawing, or old pixels can pass
// for new ones.
class ChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        state_ = std::make_unique<ProgramState>();
        image_ = QImage(kWidth, 580, QImage::Format_RGB32);
        image_.fill(kWhite);
    }

    // Only the given series is shown; every history holds `value`.
    ChartInputs inputs(int sampleIndex, int levelScale, ChartSeries shown, int value = 0) {
        // Second i is stored at index i, and slot 0 is left alone. The cap keeps this loop within
        // kHistoryLimit whatever sampleIndex is passed.
        for (int i = 1; i <= std::min(sampleIndex, kHistoryLimit); ++i) fillAll(i, value);
        state_->sampleIndex = sampleIndex;
        state_->levelScale = levelScale;
        // Taken after sampleIndex and levelScale are set, because the inputs carry those values.
        // The histories still refer to state_, so a test may change samples after this call and
        // the drawing shows them.
        ChartInputs in = chartInputsFrom(*state_);
        in.shown.fill(false);
        in.shown[static_cast<std::size_t>(shown)] = true;
        return in;
    }

    void fillAll(int i, int value) {
        const auto v = static_cast<std::uint8_t>(value);
        state_->level100History[i] = v;
        state_->level200History[i] = v;
        state_->distractionHistory[i] = v;
        state_->sinkingHistory[i] = v;
        for (auto& h : state_->bandHistory) h[i] = v;
    }

    ChartResult draw(const ChartInputs& in) {
        QPainter p(&image_);
        ChartResult r = paintChart(p, kWidth, in);
        p.end();
        return r;
    }

    QRgb at(int x, int y) const { return image_.pixel(x, y); }
    // Multiplying first keeps the loss of the integer division below one pixel: second 10 of 150
    // gives 13060 / 150 = 87, so column 117. The painter must round the same way, or the
    // single-column checks miss their line.
    static int tickX(int t, int span) { return t * kPlotWidth / span + 30; }

    std::unique_ptr<ProgramState> state_;
    QImage image_;
};

// Value 0 puts the level line at y 474, away from the pixels read here. With ten seconds the
// earliest place for a tick is 1306 / 10 + 30 = 160, so column 100 meets horizontal lines only,
// and y 300 lies between the grid rows 294 and 314.
TEST_F(ChartTest, PlotBackgroundOutlineAndGridRows) {
    draw(inputs(10, 2, ChartSeries::Level, 0));
    EXPECT_EQ(at(100, 300), kPlot);
    EXPECT_EQ(at(30, 300), kGrid) << "left outline";
    EXPECT_EQ(at(kWidth - 31, 300), kGrid) << "right outline";
    EXPECT_EQ(at(100, 274), kGrid) << "top outline";
    for (int k = 1; k <= 9; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(at(100, 274 + 20 * k), kGrid);
        EXPECT_EQ(at(100, 274 + 20 * k + 10), kPlot);
    }
    EXPECT_EQ(at(kWidth - 15, 300), kWhite) << "right of the plot is cleared";
    EXPECT_EQ(at(15, 300), kWhite) << "left of the plot is cleared";
}

// On the 0-200 scale one point is one pixel, so level 100 lies at 474 - 100 = 374 and gets a
// darker line than the grid. With levelScale 2 a point takes two pixels and the same row stands
// for 50.
TEST_F(ChartTest, Level100MarkOnlyOnThe200Scale) {
    draw(inputs(10, 1, ChartSeries::Level, 0));
    EXPECT_EQ(at(100, 374), qRgb(200, 200, 200));
    image_.fill(kWhite);
    draw(inputs(10, 2, ChartSeries::Level, 0));
    EXPECT_EQ(at(100, 374), kGrid) << "on the 0-100 scale y 374 is an ordinary grid row";
}

TEST_F(ChartTest, ValueLabelsFollowTheScale) {
    // Counting pixels that are not white avoids comparing glyphs, which would tie the test to a
    // font. The boxes end before column 30, where the plot outline begins.
    auto inkIn = [this](int x0, int y0, int w, int h) {
        int ink = 0;
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) ink += at(x, y) != kWhite;
        }
        return ink;
    };
    draw(inputs(10, 1, ChartSeries::Level, 0));
    const int labelAt367On200Scale = inkIn(2, 367, 26, 10);  // "100" on the 0-200 scale
    image_.fill(kWhite);
    draw(inputs(10, 2, ChartSeries::Level, 0));
    EXPECT_GT(labelAt367On200Scale, 0);
    // A label box starts 7 pixels above the row of its value: 100 at row 374 gives 367 on the
    // 0-200 scale, and 20 at row 474 - 40 = 434 gives 427 on the 0-100 scale.
    EXPECT_EQ(inkIn(2, 367, 26, 6), 0) << "no label at y 367 on the 0-100 scale";
    EXPECT_GT(inkIn(10, 427, 18, 10), 0) << "\"20\"";
}

// timeTicks works from the span alone, so no image is needed. A gridStep of 0 skips the grid
// checks; the other rows check both the multiples and the number of ticks, since multiples alone
// would pass with ticks missing. Span 2500 with step 100 must give 25 ticks, six of them labelled.
TEST(ChartTimeTicks, LabelsAndGridLinesBySpan) {
    struct Row {
        int line;
        int span;
        std::vector<int> labelled;
        int gridStep;
    };
    const Row rows[] = {
        {__LINE__, 1, {1}, 0},
        {__LINE__, 7, {1, 2, 3, 4, 5, 6, 7}, 0},
        {__LINE__, 100, {20, 40, 60, 80, 100}, 10},
        {__LINE__, 150, {20, 40, 60, 80, 100, 120, 140}, 10},
        {__LINE__, 2500, {400, 800, 1200, 1600, 2000, 2400}, 100},
        {__LINE__, 4000, {500, 1000, 1500, 2000, 2500, 3000, 3500, 4000}, 100},
        {__LINE__, 50000, {10000, 20000, 30000, 40000, 50000}, 5000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << r.line);
        std::array<TimeTick, 128> ticks{};
        const int n = timeTicks(r.span, ticks);
        std::vector<int> labelled;
        for (int i = 0; i < n; ++i) {
            EXPECT_LE(ticks[i].second, r.span);
            if (ticks[i].labelled) labelled.push_back(ticks[i].second);
            if (r.gridStep > 0) {
                EXPECT_EQ(ticks[i].second % r.gridStep, 0);
            }
        }
        EXPECT_EQ(labelled, r.labelled);
        if (r.gridStep > 0) {
            EXPECT_EQ(n, r.span / r.gridStep);
        }
    }
}

TEST_F(ChartTest, TimeTicksOnTheImage) {
    // Span 1: one tick, at the right edge of the plot, labelled "1".
    draw(inputs(1, 2, ChartSeries::Level, 0));
    EXPECT_EQ(at(kPlotWidth + 30, 300), kGrid);
    EXPECT_EQ(at(kPlotWidth / 2, 300), kPlot);

    // Span 150: grid every 10 s, nothing in between.
    image_.fill(kWhite);
    draw(inputs(150, 2, ChartSeries::Level, 0));
    // Seconds 10 and 140 fall in columns 117 and 1248, and second 5 in column 73, between the
    // outline and the first grid line. Row 300 is no horizontal grid row, so the colour there
    // comes from the tick.
    EXPECT_EQ(at(tickX(10, 150), 300), kGrid);
    EXPECT_EQ(at(tickX(140, 150), 300), kGrid);
    EXPECT_EQ(at(tickX(5, 150), 300), kPlot);

    // Span 2500: grid every 100 s.
    image_.fill(kWhite);
    draw(inputs(2500, 2, ChartSeries::Level, 0));
    EXPECT_EQ(at(tickX(100, 2500), 300), kGrid);
    EXPECT_EQ(at(tickX(2400, 2500), 300), kGrid);
    EXPECT_EQ(at(tickX(50, 2500), 300), kPlot);
}

TEST_F(ChartTest, WindowViewOf60SecondsCoversTheLeft60Percent) {
    ChartInputs in = inputs(60, 2, ChartSeries::Level, 50);  // y = 474 - 100 = 374
    // The 100 second window needs both of these flags set and chartHold off. The loop below breaks
    // one condition at a time: first the hold with the library ready, then no hold with the
    // library not initialised.
    in.window100s = true;
    in.algoInited = true;
    const ChartResult r = draw(in);
    EXPECT_TRUE(r.windowMode);
    EXPECT_EQ(r.chartSpan, 100);
    const QRgb level = colourOf(ChartSeries::Level);
    // The window spans 100 seconds even when fewer have passed: 60 * 1306 / 100 + 30 = 813, so the
    // line is there at column 793 and gone at 833.
    const int end = 60 * kPlotWidth / 100 + 30;
    EXPECT_EQ(at(end - 20, 374), level);
    EXPECT_NE(at(end + 20, 374), level);
    EXPECT_EQ(at(tickX(20, 100), 300), kGrid) << "the window's ticks are those of span 100";

    // A full-view request, or a library that is not initialised, shows the whole session.
    for (bool hold : {true, false}) {
        SCOPED_TRACE(hold);
        image_.fill(kWhite);
        in.chartHold = hold;
        in.algoInited = hold;
        const ChartResult full = draw(in);
        EXPECT_FALSE(full.windowMode);
        EXPECT_EQ(full.chartSpan, 60);
        EXPECT_EQ(at(kPlotWidth + 20, 374), level);
    }
}

TEST_F(ChartTest, WindowViewShowsOnlyTheLast100Seconds) {
    ChartInputs in = inputs(300, 2, ChartSeries::Level, 10);           // old seconds low (y 454)
    for (int i = 201; i <= 300; ++i) state_->level100History[i] = 60;  // last 100 at y 354
    in.window100s = true;
    in.algoInited = true;
    draw(in);
    const QRgb level = colourOf(ChartSeries::Level);
    // Column 700 is about second 251 in the window view but about second 154 in a full view of 300
    // seconds, where the line would lie at the old level, y 454.
    EXPECT_EQ(at(700, 354), level);
    EXPECT_NE(at(700, 454), level);
}

TEST_F(ChartTest, BinAveragingDrawsTheMeanOfEachColumn) {
    // Two seconds per pixel column, alternating 0 and 100: the averaged line lies at 50 (y 374),
    // the plain one strokes every column from 0 to 100.
    const int span = 2 * kPlotWidth;
    // A span of 2612 seconds makes the column i / 2 + 30, so column 700 holds seconds 1340 and
    // 1341 with the values 100 and 0, whose mean is 50.
    ChartInputs in = inputs(span, 2, ChartSeries::Sinking, 0);
    for (int i = 1; i <= span; ++i) state_->sinkingHistory[i] = (i % 2 == 0) ? 100 : 0;
    const QRgb sinking = colourOf(ChartSeries::Sinking);

    in.chartBinAverage = true;
    draw(in);
    EXPECT_EQ(at(700, 374), sinking);
    EXPECT_NE(at(700, 320), sinking);
    EXPECT_NE(at(700, 430), sinking);

    image_.fill(kWhite);
    in.chartBinAverage = false;
    draw(in);
    EXPECT_EQ(at(700, 320), sinking);
    EXPECT_EQ(at(700, 430), sinking);
}

TEST_F(ChartTest, FullViewMatchesALineThroughEverySecond) {
    // The painter merges the seconds of one pixel column; the drawing must stay the same as a line
    // segment from every second to the next, whether seconds share columns or not.
    for (int span : {500, 9000}) {
        SCOPED_TRACE(span);
        image_.fill(kWhite);
        ChartInputs in = inputs(span, 1, ChartSeries::Delta, 0);
        // Seeding with the span repeats the same samples on each run. 500 seconds spread over 1306
        // columns, while 9000 put about seven into each, so drawing with and without merging is
        // compared.
        std::mt19937 rng(static_cast<unsigned>(span));
        for (int i = 1; i <= span; ++i) state_->bandHistory[0][i] = static_cast<std::uint8_t>(rng() % 101);
        in.chartBinAverage = false;
        draw(in);

        QImage expected(image_.size(), QImage::Format_RGB32);
        expected.fill(kWhite);
        {
            QPainter p(&expected);
            // With a null history the painter draws the frame but no Delta line, which is then
            // added by hand on the same background.
            ChartInputs frameOnly = in;
            frameOnly.history[static_cast<std::size_t>(ChartSeries::Delta)] = nullptr;
            paintChart(p, kWidth, frameOnly);
            // The line starts at column 31 with the value of the first second and goes on to
            // second 1 itself, which is column 32 for span 500 and column 30 for span 9000.
            std::vector<QPoint> pts{{31, 474 - state_->bandHistory[0][1]}};
            for (int i = 1; i <= span; ++i) {
                pts.emplace_back(i * kPlotWidth / span + 30, 474 - state_->bandHistory[0][i]);
            }
            p.setPen(chartPen(QColor(colourOf(ChartSeries::Delta))));
            for (std::size_t i = 1; i < pts.size(); ++i) p.drawLine(pts[i - 1], pts[i]);
            p.fillRect(955, 35, 7, 11, chartSeriesStyle(ChartSeries::Delta).colour);
        }
        // Mismatches are counted and checked once, since an expectation per pixel could report
        // more than 280000 failures.
        int differing = 0;
        for (int y = 270; y < 480; ++y) {
            for (int x = 0; x < kWidth; ++x) differing += image_.pixel(x, y) != expected.pixel(x, y);
        }
        EXPECT_EQ(differing, 0);
    }
}

// The painter against QPainter drawing each view's line one segment at a time (the reference): every
// view, scale and width, histories with values beyond the plot (the lines leave the image at the
// top), every pixel equal. Both draw onto a background no drawing uses, and nothing outside the
// covered region may change.
TEST_F(ChartTest, EveryViewMatchesTheReferencePixelForPixel) {
    const QRgb kBackground = qRgb(255, 0, 255);
    enum class View { Window, Full, Averaged };
    struct Row {
        int line;
        View view;
        int width;
        int span;
        int levelScale;
    };
    const Row rows[] = {
        {__LINE__, View::Window, kWidth, 1, 2},
        {__LINE__, View::Window, kWidth, 60, 1},
        {__LINE__, View::Window, 1000, 100, 2},
        {__LINE__, View::Window, 1920, 4321, 1},
        {__LINE__, View::Full, kWidth, 1, 1},
        {__LINE__, View::Full, kWidth, 2, 2},
        {__LINE__, View::Full, kWidth, 7, 1},
        {__LINE__, View::Full, 1000, 150, 2},
        {__LINE__, View::Full, kWidth, 1306, 1},
        {__LINE__, View::Full, kWidth, 1307, 2},
        {__LINE__, View::Full, 1920, 2612, 1},
        {__LINE__, View::Full, kWidth, 9000, 2},
        {__LINE__, View::Full, kWidth, 50000, 1},
        {__LINE__, View::Averaged, kWidth, 1, 2},
        {__LINE__, View::Averaged, kWidth, 9, 1},
        {__LINE__, View::Averaged, 1000, 999, 2},
        {__LINE__, View::Averaged, kWidth, 1306, 1},
        {__LINE__, View::Averaged, kWidth, 1307, 2},
        {__LINE__, View::Averaged, 1920, 3001, 1},
        {__LINE__, View::Averaged, kWidth, 12345, 2},
        {__LINE__, View::Averaged, kWidth, 50000, 1},
        {__LINE__, View::Averaged, 1366, 50000, 2},
        // A session ended at its full history is still shown.
        {__LINE__, View::Averaged, kWidth, kHistoryLimit + 1, 1},
        {__LINE__, View::Full, kWidth, kHistoryLimit + 1, 2},
    };
    std::mt19937 rng(2024);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // Smooth swings with noise for some series, anything from 0 to 255 for others.
        for (int i = 1; i <= row.span; ++i) {
            // The sum is clamped because it can leave the byte range: base 30 can fall to 30 - 60
            // - 10 = -40, which the cast alone would turn into 216, a spike in place of a 0.
            const auto wave = [&](int period, int base) {
                return static_cast<std::uint8_t>(
                    std::clamp(base + static_cast<int>(60 * std::sin(i / static_cast<double>(period))) +
                                   static_cast<int>(rng() % 21) - 10,
                               0, 255));
            };
            state_->level200History[i] = wave(300, 100);
            state_->level100History[i] = wave(300, 50);
            state_->distractionHistory[i] = static_cast<std::uint8_t>(rng() % 256);
            state_->sinkingHistory[i] = wave(90, 30);
            // Each third band, starting with band 0, takes any byte. At two pixels a point 255
            // lies at 474 - 510 = -36, above the image, while the other bands swing with a period
            // of their own.
            for (std::size_t b = 0; b < kBandCount; ++b) {
                state_->bandHistory[b][i] =
                    b % 3 == 0 ? static_cast<std::uint8_t>(rng() % 256) : wave(40 + 17 * static_cast<int>(b), 45);
            }
        }
        state_->sampleIndex = row.span;
        // Marks a row past kHistoryLimit as an ended session; without the flag the painter answers
        // HistoryFull and draws nothing. It is set for each row because all rows share state_.
        state_->historyEnded = row.span > kHistoryLimit;
        state_->levelScale = row.levelScale;
        state_->window100s = row.view == View::Window;
        state_->algoInited = true;
        state_->chartBinAverage = row.view == View::Averaged;
        ChartInputs in = chartInputsFrom(*state_);
        in.shown.fill(true);
        in.shown[static_cast<std::size_t>(ChartSeries::Theta)] = false;

        QImage drawn(row.width, 580, QImage::Format_RGB32);
        drawn.fill(kBackground);
        QImage expected = drawn.copy();
        ChartResult r;
        {
            QPainter p(&drawn);
            r = paintChart(p, row.width, in);
        }
        {
            QPainter p(&expected);
            reference_chart::paintChartReference(p, row.width, in);
        }
        int differing = 0;
        int outsideCovered = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                differing += drawn.pixel(x, y) != expected.pixel(x, y);
                // A changed pixel has to lie inside r.covered, or a caller that refreshes just
                // that region would miss it.
                outsideCovered += drawn.pixel(x, y) != kBackground && !r.covered.contains(QPoint(x, y));
            }
        }
        EXPECT_EQ(r.outcome, ChartOutcome::Drawn);
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(outsideCovered, 0);
    }
}

TEST_F(ChartTest, PaintersThatCannotTakeStampsDrawTheSamePixelsThroughQPainter) {
    // With a clip the lines go through QPainter; on plain and premultiplied images they are stamped.
    // The pixels stay those of the reference either way.
    const int span = 3000;
    ChartInputs in = inputs(span, 2, ChartSeries::Level, 0);
    std::mt19937 rng(5);
    for (int i = 1; i <= span; ++i) state_->level100History[i] = static_cast<std::uint8_t>(rng() % 120);
    in.chartBinAverage = false;
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (int variant = 0; variant < 2; ++variant) {
            SCOPED_TRACE(variant);
            QImage drawn(kWidth, 580, format);
            drawn.fill(Qt::white);
            QImage expected = drawn.copy();
            {
                QPainter p(&drawn);
                // The clip covers the whole image and cuts nothing off; its presence alone makes
                // stampableImage return null, which sends the lines through QPainter.
                if (variant == 1) p.setClipRect(QRect(0, 0, kWidth, 580));
                EXPECT_EQ(stampableImage(p) != nullptr, variant == 0);
                paintChart(p, kWidth, in);
            }
            {
                QPainter p(&expected);
                reference_chart::paintChartReference(p, kWidth, in);
            }
            EXPECT_EQ(drawn, expected);
        }
    }
    EXPECT_GT(lineStampCount(), 0);
}

// A legend square is 7 by 11 pixels and starts at column 955, so column 958 and the fifth row down
// hit its middle. The inputs are const to the painter, which therefore reports through
// levelSwitchedOn that it showed Level by itself.
TEST_F(ChartTest, LegendSquaresAndLevelSwitchedOnWhenNothingIsShown) {
    ChartInputs in = inputs(5, 2, ChartSeries::Theta, 20);
    ChartResult r = draw(in);
    EXPECT_FALSE(r.levelSwitchedOn);
    EXPECT_EQ(at(958, 55 + 5), colourOf(ChartSeries::Theta));
    EXPECT_EQ(at(958, 235 + 5), kWhite);

    image_.fill(kWhite);
    in.shown.fill(false);
    r = draw(in);
    EXPECT_TRUE(r.levelSwitchedOn);
    EXPECT_EQ(at(958, 235 + 5), colourOf(ChartSeries::Level));
    EXPECT_EQ(at(958, 55 + 5), kWhite) << "the legend is cleared before it is drawn";
}

// Index 0 means that no second has been counted. One past kHistoryLimit, with historyEnded not
// set, is reported as HistoryFull and leaves the image untouched, while kHistoryLimit itself is
// still drawn.
TEST_F(ChartTest, NothingDrawnBeforeTheFirstSecondOrPastAFullHistory) {
    for (int index : {0, kHistoryLimit + 1}) {
        SCOPED_TRACE(index);
        state_->sampleIndex = index;
        const ChartResult r = draw(chartInputsFrom(*state_));
        EXPECT_EQ(r.outcome, index == 0 ? ChartOutcome::NothingToDraw : ChartOutcome::HistoryFull);
        EXPECT_EQ(at(100, 300), kWhite);
    }
    EXPECT_EQ(draw(inputs(kHistoryLimit, 2, ChartSeries::Level, 1)).outcome, ChartOutcome::Drawn);
}

}  // namespace
}  // namespace stillpoint::shell_test

#include "journal_chart_view.h"

#include <QPainter>

#include "numeric_conversions.h"
#include "settings_text.h"

namespace stillpoint {

namespace {

// The part of the main window's chart area the view shows: from above the top label to below the
// time labels.
constexpr int kViewTop = kChartTop - 14;
constexpr int kViewBottom = kChartBottom + 24;

}  // namespace

JournalChartView::JournalChartView(QWidget* parent) : QWidget(parent), state_(std::make_unique<ProgramState>()) {
    setMinimumSize(400, kViewBottom - kViewTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

JournalChartView::~JournalChartView() = default;

QSize JournalChartView::sizeHint() const { return {1306, kViewBottom - kViewTop}; }

void JournalChartView::setSession(const std::string& settingsText, const std::vector<journal::StoredSecond>& seconds) {
    state_ = std::make_unique<ProgramState>();
    ProgramState& s = *state_;
    // The settings the session ran with, read as the program reads its settings file.
    const SettingsText text = settingsTextFromContents(settingsText);
    s.settingsText = text;
    applySettings(s);
    span_ = 0;
    for (const journal::StoredSecond& second : seconds) {
        const journal::SecondValues& v = second.values;
        const int i = v.sampleIndex;
        if (i < 1 || i >= static_cast<int>(kHistorySize)) continue;
        span_ = i;                  // the histories end where the last second was written, as in the main window
        if (!v.hasLevel) continue;  // a second without a level wrote no history entry
        setHistory(s.level100History, i, v.level100);
        setHistory(s.level200History, i, v.level200);
        setHistory(s.distractionHistory, i, v.distraction);
        setHistory(s.sinkingHistory, i, v.sinking);
        for (std::size_t b = 0; b < kBandCount; ++b) {
            setHistory(s.bandHistory[b], i, roundToInt(100.0F * v.bandRatio[b]));
        }
    }
    update();
}

void JournalChartView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    ChartInputs inputs = chartInputsFrom(*state_);
    inputs.sampleIndex = std::min(span_, kHistoryFullLimit);  // the whole of a full history
    inputs.window100s = false;
    inputs.chartHold = true;  // always the whole session
    inputs.algoInited = false;
    p.translate(0, -kViewTop);
    lastResult_ = paintChart(p, width(), inputs);
    if (lastResult_.levelSwitchedOn) {
        state_->showLevel = true;
        emit levelSwitchedOn();
    }
}

}  // namespace stillpoint

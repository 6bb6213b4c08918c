// The journal window's chart of one stored session: the main window's chart painter draws the
// session's seconds as the main window drew them, with the series, scale and averaging of the
// session's own settings.
//
// Threads: UI thread only.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "chart_painter.h"
#include "journal_records.h"

namespace stillpoint {

// The whole chart of one session, drawn by paintChart from histories built from its seconds.
class JournalChartView final : public QWidget {
    Q_OBJECT
public:
    explicit JournalChartView(QWidget* parent = nullptr);
    ~JournalChartView() override;
    // Shows a session: its settings text gives the series, scale and averaging it was shown with,
    // its seconds fill the histories (each at its index, as the session wrote them).
    void setSession(const std::string& settingsText, const std::vector<journal::StoredSecond>& seconds);
    // The record the drawing reads: its settings fields switch series, scale and averaging; call
    // update() after a change.
    ProgramState& state() { return *state_; }
    // The seconds the chart spans.
    int span() const { return span_; }
    const ChartResult& lastResult() const { return lastResult_; }
    QSize sizeHint() const override;

signals:
    // No series was switched on: the drawing showed the level series, whose box must be ticked.
    void levelSwitchedOn();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<ProgramState> state_;
    int span_ = 0;
    ChartResult lastResult_;
};

}  // namespace stillpoint

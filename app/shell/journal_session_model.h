// The journal window's session list: one row per session of the journal, newest first, with date,
// start time, duration, mean level, meditation time and how it ended ("(being written)" while open).
//
// Threads: UI thread only.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "journal_records.h"

namespace stillpoint {

// The session list: date, start time, duration, mean level, meditation time, how it ended.
class JournalSessionModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Date = 0, Start, Duration, MeanLevel, MeditationTime, Ended, ColumnCount };
    using QAbstractTableModel::QAbstractTableModel;
    void setSessions(std::vector<journal::SessionSummary> sessions);
    const std::vector<journal::SessionSummary>& sessions() const { return sessions_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<journal::SessionSummary> sessions_;
};

}  // namespace stillpoint

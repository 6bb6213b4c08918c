/*
 * Serves session summaries to a Qt table view as read-only cells, in the order setSessions
 * receives them; no sorting is done here. setSessions replaces the whole list inside a model
 * reset, and rowCount and data then answer from that list, while columns and titles are fixed.
 */
#include "journal_session_model.h"

#include <QString>

#include "journal_format.h"

namespace stillpoint {

void JournalSessionModel::setSessions(std::vector<journal::SessionSummary> sessions) {
    // Views drop their selection and stored indexes at the reset, so a caller that wants a row to
    // stay selected must select it again.
    beginResetModel();
    sessions_ = std::move(sessions);
    endResetModel();
}

int JournalSessionModel::rowCount(const QModelIndex& parent) const {
    // The rows of a table have no children, so a valid parent has zero rows.
    return parent.isValid() ? 0 : static_cast<int>(sessions_.size());
}

int JournalSessionModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant JournalSessionModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const journal::SessionSummary& s = sessions_[static_cast<std::size_t>(index.row())];
    if (role == Qt::TextAlignmentRole) {
        // Columns 2 to 4 are right-aligned as figures; the test relies on their standing next to
        // each other in Column.
        return index.column() >= Duration && index.column() <= MeditationTime
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case Date: return QString::fromStdString(journal::localDateText(s.startedUtcMs, s.utcOffsetSeconds));
        case Start: return QString::fromStdString(journal::localTimeText(s.startedUtcMs, s.utcOffsetSeconds));
        case Duration: return QString::fromStdString(journal::durationText(s.seconds));
        // A missing mean level gives an empty cell, so it cannot be taken for a level of 0.
        case MeanLevel: return s.meanLevel100 ? QVariant(*s.meanLevel100) : QVariant(QString());
        case MeditationTime:
            return s.meditationSeconds ? QString::fromStdString(journal::durationText(*s.meditationSeconds))
                                       : QString();
        case Ended:
            return s.ended ? QString::fromStdString(std::string(journal::endReasonText(*s.ended)))
                           : QStringLiteral("(being written)");
        default: return {};
    }
}

QVariant JournalSessionModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kTitles[ColumnCount] = {"Date",       "Start",           "Duration",
                                                     "Mean level", "Meditation time", "Ended"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kTitles[section]) : QString();
}

}  // namespace stillpoint

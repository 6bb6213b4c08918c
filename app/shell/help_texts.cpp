/*
 * Holds the help sentences of the program's windows and puts them on widgets. applyHelpTexts walks
 * a widget tree and asks helpText for each sentence; helpText takes a number out of the object
 * name and goes to controlHelpText, or else looks up the name and then the class. Both lookups
 * read maps built from the constant tables on first use and unchanged afterwards. The map by
 * number joins three sources: fixed sentences, rhythm rows filled in with a band name, and radio
 * button ranges filled in with each button's value.
 */
#include "help_texts.h"

#include <map>
#include <string>

#include <QWidget>

#include "control_ids.h"

namespace stillpoint {
namespace {

// One row of the table by control number. Some sentences stand twice, once under a plain number
// and once under an IDC_ constant, as for 117 and IDC_SESSION_TIME, so a change of wording has to
// be made in both rows. If two rows had the same number, the later one would win when the map is
// filled.
struct ControlText {
    int id;
    const char* text;  // UTF-8
};

// One row of the table for widgets known by name. Object names and class names share one map, so
// they must differ from each other.
struct NamedText {
    // Compared whole and with case. A class name carries its namespace, as in
    // stillpoint::ClientCanvas, because that is how Qt's meta-object reports it.
    const char* name;  // object name or class name
    const char* text;  // UTF-8
};

// The main window, by control number.
const ControlText kControlTexts[] = {
    {IDC_START,
     "Starts a session: finds and connects the headset, then counts from its first second of data (keys s, Enter)."},
    {IDC_PAUSE,
     "Pauses the session, or resumes it when the button reads Resume; paused seconds are not counted (keys p, Space)."},
    {IDC_STOP, "Stops the session or the search for the headset, and writes the assessment and advice (keys t, Esc)."},
    {IDC_TITLE, "The program's name and version."},
    {IDC_START_CLOCK, "The time and date at which the current or last session began."},
    {IDC_CONNECT_SOUND, "Plays a short sound when the first second of a session arrives (key n)."},
    {186, "Plays a short sound when the first second of a session arrives (key n)."},
    {IDC_PEAK_SOUND, "Plays a xylophone sound whenever the level reaches 200 on the 0\u2013200 scale."},
    {272, "Plays a xylophone sound whenever the level reaches 200 on the 0\u2013200 scale."},
    {IDC_STATUS,
     "The status line: the headset connection, signal problems and, after Stop, the verdict on the session."},
    {IDC_ADVICE, "The advice on the session, written when it stops."},
    {IDC_SCALE_200,
     "Shows the meditation level on the 0\u2013200 scale when ticked, on the 0\u2013100 scale otherwise."},
    {IDC_INTERFERENCE,
     "Shows 50(49)/60(59)Hz in red while strong mains interference disturbs the signal: move away from cables and "
     "power supplies."},

    {125,
     "The meditation level (0\u2013100) you aim for: meditation time counts the seconds at or above it, and the sound "
     "and the coloured block follow it."},
    {273, "When the threshold sound plays, and whether it is a tone or white noise."},
    {IDC_SOUND_EXCEEDED, "Plays the threshold sound while the level is at or above the threshold."},
    {IDC_SOUND_NOT_REACHED, "Plays the threshold sound while the level is below the threshold."},
    {IDC_SOUND_TONE, "Makes the threshold sound a steady tone."},
    {IDC_SOUND_NOISE, "Makes the threshold sound white noise."},
    {IDC_THRESHOLD_SOUND, "Switches the threshold sound on or off."},

    {238, "The numbers of the current or last session; levels here are on the 0\u2013100 scale."},
    {IDC_SKIP_FIRST_30,
     "Restarts every statistic at the 31st second of a session, so the settling-in time is not counted."},
    {117, "Session time: the counted seconds of the session, pauses excluded."},
    {IDC_SESSION_TIME, "Session time: the counted seconds of the session, pauses excluded."},
    {138, "Meditation level: the level of the last second, on the scale of the 200 box."},
    {IDC_LEVEL, "Meditation level: the level of the last second, on the scale of the 200 box."},
    {121, "\u226590 time: how many seconds the level was 90 or more."},
    {IDC_ABOVE90_TIME, "\u226590 time: how many seconds the level was 90 or more."},
    {119, "Meditation time: how many seconds the level was at or above the threshold."},
    {IDC_MEDITATION_TIME, "Meditation time: how many seconds the level was at or above the threshold."},
    {140, "Average: the mean meditation level of the session, on the scale of the 200 box."},
    {IDC_AVERAGE, "Average: the mean meditation level of the session, on the scale of the 200 box."},
    {123, "\u226560 max solid time: the longest unbroken stretch of seconds at level 60 or more."},
    {IDC_MAX_SOLID60, "\u226560 max solid time: the longest unbroken stretch of seconds at level 60 or more."},
    {236, "MST \u226550: the longest unbroken stretch of seconds at level 50 or more (maximum solid time)."},
    {IDC_MST50, "MST \u226550: the longest unbroken stretch of seconds at level 50 or more (maximum solid time)."},
    {228, "MST \u226570: the longest unbroken stretch of seconds at level 70 or more."},
    {IDC_MST70, "MST \u226570: the longest unbroken stretch of seconds at level 70 or more."},
    {230, "MST \u226580: the longest unbroken stretch of seconds at level 80 or more."},
    {IDC_MST80, "MST \u226580: the longest unbroken stretch of seconds at level 80 or more."},
    {232, "MST \u226590: the longest unbroken stretch of seconds at level 90 or more."},
    {IDC_MST90, "MST \u226590: the longest unbroken stretch of seconds at level 90 or more."},
    {234, "MST 100: the longest unbroken stretch of seconds at level 100."},
    {IDC_MST100, "MST 100: the longest unbroken stretch of seconds at level 100."},

    {198, "The session timer: ends the session after the chosen minutes of session time, with bells."},
    {IDC_TIMER_ON, "Switches the session timer on or off."},
    {227, "The timer's numbers are minutes of session time."},

    {IDC_STOP_RULE_ON, "Switches the stop rule on or off."},
    {208,
     "The stop rule: ends the session when the average level over the chosen last seconds is below the chosen level."},
    {209, "The stop rule ends the session when the average level is below the level chosen here."},
    {210, "The stop rule ends the session when the average level is below the level chosen here."},
    {211, "The stop rule averages the level over the number of last seconds chosen here."},
    {212, "The stop rule averages the level over the number of last seconds chosen here."},
    {258, "The stop rule looks only once the session is longer than its window plus 20 seconds."},
    {259, "The stop rule looks only once the session is longer than its window plus 20 seconds."},

    {IDC_CHART_BIN_AVERAGE,
     "Smooths the whole-session chart: the seconds that fall on one column are drawn as their mean."},
    {174,
     "Each rhythm's mean relative amplitude, mean power and highest power, and the means and maxima of distraction, "
     "sinking and level."},
    {177, "The highest value of each row in the session."},

    {IDC_SHOW_DISTRACTION, "Shows or hides the distraction line (orange) on the chart."},
    {223, "Distractions: how much the mind wanders (0\u2013100), from the Beta rhythms against Alpha1."},
    {IDC_DISTRACTION_MEAN, "The mean distraction of the session, out of 100."},
    {IDC_DISTRACTION_MAX, "The highest distraction of one second in the session."},
    {IDC_SHOW_SINKING, "Shows or hides the sinking line (dark blue) on the chart."},
    {248, "Sinking: how dull or drowsy the mind is (0\u2013100), from a weak Alpha2 rhythm."},
    {IDC_SINKING_MEAN, "The mean sinking of the session, out of 100."},
    {IDC_SINKING_MAX, "The highest sinking of one second in the session."},
    {IDC_SHOW_LEVEL, "Shows or hides the meditation level line (purple) on the chart."},
    {243, "Shamatha: the meditation level, on the scale of the 200 box."},
    {IDC_LEVEL_MEAN, "The mean meditation level of the session, on the scale of the 200 box."},
    {IDC_LEVEL_MAX, "The highest meditation level of the session, on the scale of the 200 box."},

    {276, "How each second's level is averaged: over that second alone or over the last four seconds."},
    {IDC_AVERAGING_1S, "Takes each second's level from that second alone: quick but jumpy."},
    {IDC_AVERAGING_4S, "Takes each second's level as the mean of the last four seconds: steadier."},
    {IDC_WINDOW_100S, "Shows only the last 100 seconds on the chart while a session runs."},
};

// The eight rhythm rows: check box, caption, ratio, mean and maximum fields.
struct BandRow {
    const char* band;
    // All five are plain ints, so the compiler accepts them in a wrong order and the sentences
    // then land on the wrong controls. The mean field takes the IDC_..._POWER number; the mean
    // relative amplitude belongs to ratio.
    int box, caption, ratio, mean, max;
};
// Each row yields five sentences. The Delta row, for example, gives control 170 the text "Delta:
// the mean relative amplitude, mean power and highest power of this rhythm."
const BandRow kBandRows[] = {
    {"Delta", IDC_SHOW_DELTA, 170, IDC_DELTA_RATIO, IDC_DELTA_POWER, IDC_DELTA_MAX},
    {"Theta", IDC_SHOW_THETA, 166, IDC_THETA_RATIO, IDC_THETA_POWER, IDC_THETA_MAX},
    {"Alpha1", IDC_SHOW_ALPHA1, 158, IDC_ALPHA1_RATIO, IDC_ALPHA1_POWER, IDC_ALPHA1_MAX},
    {"Alpha2", IDC_SHOW_ALPHA2, 162, IDC_ALPHA2_RATIO, IDC_ALPHA2_POWER, IDC_ALPHA2_MAX},
    {"Beta1", IDC_SHOW_BETA1, 150, IDC_BETA1_RATIO, IDC_BETA1_POWER, IDC_BETA1_MAX},
    {"Beta2", IDC_SHOW_BETA2, 154, IDC_BETA2_RATIO, IDC_BETA2_POWER, IDC_BETA2_MAX},
    {"Gamma1", IDC_SHOW_GAMMA1, 142, IDC_GAMMA1_RATIO, IDC_GAMMA1_POWER, IDC_GAMMA1_MAX},
    {"Gamma2", IDC_SHOW_GAMMA2, 146, IDC_GAMMA2_RATIO, IDC_GAMMA2_POWER, IDC_GAMMA2_MAX},
};

// Radio buttons: the sentence of their group with their own value.
struct RadioRange {
    // A range of one button has the same number twice, as for IDC_TIMER_1. Only numbers that also
    // stand in the value map get a sentence, so gaps inside a range do no harm.
    int first, last;   // control numbers, both included
    const char* text;  // %1 is the button's text
};

// The other windows and the main window's parts that are not numbered, by object or class name.
const NamedText kNamedTexts[] = {
    // The main window's client area and its radio panels.
    {"stillpoint::ClientCanvas",
     "The session chart with the signal, session-state and headset pictures and the threshold block; F1 opens the user "
     "guide."},
    {"radioGroup1",
     "The meditation level (0\u2013100) you aim for: meditation time counts the seconds at or above it, and the sound "
     "and the coloured block follow it."},
    {"radioGroup2",
     "When the threshold sound plays: while the level is at or above the threshold, or while it is below."},
    {"radioGroup3", "What the threshold sound is: a steady tone or white noise."},
    {"radioGroup4", "How each second's level is averaged: over that second alone or over the last four seconds."},
    {"radioGroup5", "The timer's length in minutes of session time."},
    {"radioGroup6", "The stop rule ends the session when the average level is below the level chosen here."},
    {"radioGroup7", "The stop rule averages the level over the number of last seconds chosen here."},

    // The journal window.
    {"journalMessage",
     "What the journal window has to say about the journal file, for example that it cannot be read."},
    {"newJournalButton",
     "Keeps the journal that cannot be read or written under another name and starts an empty one beside it."},
    {"sessionTable",
     "The sessions of the practice journal, newest first: select one to see its chart, statistics and advice."},
    {"trendPeriod", "The period of the trend: the last 30, 90 or 365 days."},
    {"trendChart", "Minutes practised and mean level (0\u2013100) per day over the chosen period."},
    {"sessionChart", "The whole chart of the selected session."},
    {"seriesDistractions", "Shows or hides the distraction line (orange) on the session's chart."},
    {"seriesSinking", "Shows or hides the sinking line (dark blue) on the session's chart."},
    {"seriesShamatha", "Shows or hides the meditation level line (purple) on the session's chart."},
    {"seriesDelta", "Shows or hides the Delta line (relative amplitude \u00d7 100) on the session's chart."},
    {"seriesTheta", "Shows or hides the Theta line (relative amplitude \u00d7 100) on the session's chart."},
    {"seriesAlpha1", "Shows or hides the Alpha1 line (relative amplitude \u00d7 100) on the session's chart."},
    {"seriesAlpha2", "Shows or hides the Alpha2 line (relative amplitude \u00d7 100) on the session's chart."},
    {"seriesBeta1", "Shows or hides the Beta1 line (relative amplitude \u00d7 100) on the session's chart."},
    {"seriesBeta2", "Shows or hides the Beta2 line (relative amplitude \u00d7 100) on the session's chart."},
    {"seriesGamma1", "Shows or hides the Gamma1 line (relative amplitude \u00d7 100) on the session's chart."},
    {"seriesGamma2", "Shows or hides the Gamma2 line (relative amplitude \u00d7 100) on the session's chart."},
    {"averageBox", "Smooths the session's chart: the seconds that fall on one column are drawn as their mean."},
    {"scale200Box",
     "Shows the session's level on the 0\u2013200 scale when ticked, on the 0\u2013100 scale otherwise."},
    {"sessionStatistics", "The numbers of the selected session as the main window showed them at its end."},
    {"sessionAdvice", "The assessment and advice written when the selected session ended."},
    {"deleteSessionButton", "Deletes the selected session from the journal after asking; it cannot be brought back."},
    {"exportCsvButton", "Saves the counted seconds of the selected session as a CSV file for a spreadsheet."},
    {"exportEdfButton",
     "Saves the raw EEG of the selected session as an EDF+ file for EEG programs such as EDFbrowser."},

    // The guide window.
    {"guideContents", "The sections of the user guide: choose one to go there."},
    {"guideText", "The user guide: links lead to other sections, Alt+Left goes back."},
    {"guideFind",
     "Text to find in the guide: Enter or F3 finds the next place, Shift+F3 the previous one (Ctrl+F comes here)."},
    {"guideFindPrevious", "Finds the previous place of the text in the guide (Shift+F3)."},
    {"guideFindNext", "Finds the next place of the text in the guide (F3)."},
    {"guideFindResult", "Says when the text is nowhere in the guide."},
};

// Builds the map on the first call and hands out the same one afterwards, so the reference stays
// good until static objects are destroyed. The sources are written in turn by plain assignment:
// for a number met again, a rhythm row replaces a fixed sentence and a radio range replaces both.
const std::map<int, QString>& controlTexts() {
    static const std::map<int, QString> texts = [] {
        std::map<int, QString> t;
        // The sentences hold characters outside Latin-1, such as the en dash in the scale names,
        // which is three bytes in UTF-8; reading them as Latin-1 would give three wrong characters
        // instead of one.
        for (const ControlText& c : kControlTexts) t[c.id] = QString::fromUtf8(c.text);
        for (const BandRow& r : kBandRows) {
            const QString band = QString::fromLatin1(r.band);
            // QStringLiteral makes a UTF-16 string, so the multiplication sign needs no decoding
            // here, unlike the sentences in the tables.
            t[r.box] =
                QStringLiteral("Shows or hides the %1 line (relative amplitude \u00d7 100) on the chart.").arg(band);
            t[r.caption] =
                QStringLiteral("%1: the mean relative amplitude, mean power and highest power of this rhythm.")
                    .arg(band);
            // By this sentence a rhythm that holds a quarter of the total power in a second has a
            // relative amplitude of 0.5, since 0.5 times 0.5 is 0.25; its line, drawn times 100,
            // stands at 50.
            t[r.ratio] =
                QStringLiteral("The mean relative amplitude of %1: the square root of its share of the total power.")
                    .arg(band);
            t[r.mean] = QStringLiteral("The mean power of %1 in the session, in the headset's units.").arg(band);
            t[r.max] = QStringLiteral("The highest power of %1 in one second of the session.").arg(band);
        }
        // One minute has a range of its own for the singular word, and 60 stands apart from 2 to
        // 30. The stop levels are split in two ranges with the same sentence, so a change of its
        // wording belongs in both rows.
        const RadioRange radios[] = {
            {IDC_THRESHOLD_40, IDC_THRESHOLD_100, "Sets the meditation level threshold to %1."},
            {IDC_TIMER_1, IDC_TIMER_1, "Sets the timer to %1 minute of session time."},
            {IDC_TIMER_2, IDC_TIMER_30, "Sets the timer to %1 minutes of session time."},
            {IDC_TIMER_60, IDC_TIMER_60, "Sets the timer to %1 minutes of session time."},
            {IDC_STOP_LEVEL_45, IDC_STOP_LEVEL_60,
             "Lets the stop rule end the session when the average level is below %1."},
            {IDC_STOP_LEVEL_65, IDC_STOP_LEVEL_80,
             "Lets the stop rule end the session when the average level is below %1."},
            {IDC_STOP_WINDOW_20, IDC_STOP_WINDOW_120, "Lets the stop rule average the level over the last %1 seconds."},
        };
        // The button's own text is its value; the values come in the order of the numbers.
        const std::map<int, const char*> values = {
            {IDC_THRESHOLD_40, "40"},   {IDC_THRESHOLD_50, "50"},     {IDC_THRESHOLD_55, "55"},
            {IDC_THRESHOLD_60, "60"},   {IDC_THRESHOLD_70, "70"},     {IDC_THRESHOLD_80, "80"},
            {IDC_THRESHOLD_90, "90"},   {IDC_THRESHOLD_100, "100"},   {IDC_TIMER_1, "1"},
            {IDC_TIMER_2, "2"},         {IDC_TIMER_3, "3"},           {IDC_TIMER_5, "5"},
            {IDC_TIMER_10, "10"},       {IDC_TIMER_15, "15"},         {IDC_TIMER_20, "20"},
            {IDC_TIMER_30, "30"},       {IDC_TIMER_60, "60"},         {IDC_STOP_LEVEL_45, "45"},
            {IDC_STOP_LEVEL_50, "50"},  {IDC_STOP_LEVEL_55, "55"},    {IDC_STOP_LEVEL_60, "60"},
            {IDC_STOP_LEVEL_65, "65"},  {IDC_STOP_LEVEL_70, "70"},    {IDC_STOP_LEVEL_75, "75"},
            {IDC_STOP_LEVEL_80, "80"},  {IDC_STOP_WINDOW_20, "20"},   {IDC_STOP_WINDOW_30, "30"},
            {IDC_STOP_WINDOW_60, "60"}, {IDC_STOP_WINDOW_120, "120"},
        };
        // Tries each of the 29 listed buttons against each of the 7 ranges, so a number inside a
        // range but without a value gets nothing here. A new button needs both an entry in the
        // value map and a number inside a range; with only one of the two this loop passes it
        // over.
        for (const RadioRange& range : radios) {
            for (const auto& [id, value] : values) {
                if (id >= range.first && id <= range.last) {
                    // IDC_THRESHOLD_55, for example, becomes "Sets the meditation level threshold
                    // to 55."
                    t[id] = QString::fromUtf8(range.text).arg(QString::fromLatin1(value));
                }
            }
        }
        return t;
    }();
    return texts;
}

// Built once on the first call, like the map by number. Object names and class names are keys of
// the same kind, and a repeated name keeps the later sentence.
const std::map<QString, QString>& namedTexts() {
    static const std::map<QString, QString> texts = [] {
        std::map<QString, QString> t;
        for (const NamedText& n : kNamedTexts) t[QString::fromLatin1(n.name)] = QString::fromUtf8(n.text);
        return t;
    }();
    return texts;
}

}  // namespace

// Looks the number up without adding to the map. An unknown number gives an empty string, which
// applyHelpTexts takes as the sign to leave the widget alone.
QString controlHelpText(int controlId) {
    const auto& texts = controlTexts();
    const auto it = texts.find(controlId);
    return it == texts.end() ? QString() : it->second;
}

// Chooses between two ways of looking up. A name made of "control" and a number is settled by the
// number alone; any other name is sought among the named texts, and the class name is tried only
// when that fails. The widget must not be null, since its name is read at once.
QString helpText(const QWidget* widget) {
    const QString name = widget->objectName();
    // The prefix is not enough to decide: a name such as controlPanel starts the same way, fails
    // the number conversion below and goes on to the named texts.
    if (name.startsWith(QLatin1String("control"))) {
        bool ok = false;
        // The prefix has 7 characters, so mid(7) is what follows it: control272 gives 272. An
        // empty rest, or one that is not a whole number, leaves ok false.
        const int id = name.mid(7).toInt(&ok);
        // Returns even when the number has no sentence, so a numbered control never takes the
        // sentence of its class.
        if (ok) return controlHelpText(id);
    }
    const auto& texts = namedTexts();
    auto it = texts.find(name);
    // Takes the exact class from the meta-object and does not try its base classes. A subclass
    // declared with Q_OBJECT reports its own name and so needs its own row; one without it reports
    // the nearest base class that has it.
    if (it == texts.end()) it = texts.find(QString::fromLatin1(widget->metaObject()->className()));
    return it == texts.end() ? QString() : it->second;
}

// Works on the widgets that exist at the moment of the call, so one created later stays without a
// text until the function runs again. Object names must be set before the call, because the lookup
// goes by them. A second run sets the same sentences again and counts afresh.
int applyHelpTexts(QWidget* root) {
    int applied = 0;
    auto apply = [&applied](QWidget* w) {
        const QString text = helpText(w);
        // A widget without a sentence keeps whatever tooltip and description it already has;
        // setting the empty text would erase them.
        if (text.isEmpty()) return;
        w->setToolTip(text);
        w->setAccessibleDescription(text);
        ++applied;
    };
    // findChildren returns descendants but not root itself, so root needs its own call.
    apply(root);
    // The search is recursive by default, so widgets inside panels are reached. It follows object
    // parents, so a separate window whose parent is under root is included as well.
    for (QWidget* w : root->findChildren<QWidget*>()) apply(w);
    return applied;
}

}  // namespace stillpoint

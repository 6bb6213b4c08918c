/*
 * Turns one stored session into a CSV or an EDF+ file. Both exports first read what they need from
 * the store, then open an ExportFile, fill its temporary file and commit it under the target's
 * name. A return before a successful commit leaves the cleanup to the ExportFile destructor. CSV
 * rows go through ExportFile::write, while EDFlib writes to the temporary path by itself and the
 * result is read back before the commit.
 */
#include "journal_export.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <edflib.h>

namespace stillpoint::journal {

namespace {

// Builds the one-line message, "path: problem (detail)", and leaves out the brackets when there is
// no detail.
Error exportError(const std::filesystem::path& out, Problem problem, const std::string& detail) {
    Error e;
    e.problem = problem;
    e.message = out.string() + ": " + problemText(problem);
    if (!detail.empty()) e.message += " (" + detail + ")";
    return e;
}

// The export's file while it is written: a temporary file beside the target that takes the
// target's name only when everything went well; otherwise it is removed again.
class ExportFile {
public:
    ExportFile() = default;
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;
    // Runs on success and failure alike. After a successful commit fd_ is -1 and temp_ is empty,
    // so nothing is closed twice and the finished file is not removed.
    ~ExportFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!temp_.empty()) ::unlink(temp_.c_str());
    }

    // Checks the target and makes the temporary file.
    bool open(const Store& store, const std::filesystem::path& out, Replace replace, Error& error);
    const std::filesystem::path& temp() const { return temp_; }
    bool write(std::string_view bytes, Error& error);
    // Syncs the file to the disk, closes it and gives it the target's name.
    bool commit(Error& error);

private:
    // Answers false so that callers can set the error and return in one statement. The message
    // names the path as the user gave it, not the resolved one.
    bool failed(Problem problem, const std::string& detail, Error& error) const {
        error = exportError(shown_, problem, detail);
        return false;
    }

    std::filesystem::path shown_;   // the target as the user named it
    std::filesystem::path target_;  // the file it stands for
    std::filesystem::path temp_;
    int fd_ = -1;
    Replace replace_ = Replace::No;
};

// Compares device and inode, so a hard link or another spelling of the path is recognised too. A
// file that does not exist matches nothing.
bool sameFile(const struct stat& a, const std::filesystem::path& b) {
    struct stat info {};
    return ::stat(b.c_str(), &info) == 0 && info.st_dev == a.st_dev && info.st_ino == a.st_ino;
}

// Settles the real target first, then refuses forbidden ones, and makes the temporary file last,
// so a refused target leaves nothing behind.
bool ExportFile::open(const Store& store, const std::filesystem::path& out, Replace replace, Error& error) {
    shown_ = out;
    replace_ = replace;
    target_ = out;
    std::error_code ec;
    struct stat info {};
    // lstat looks at the link itself. Resolving it here makes the later rename replace the file
    // the link names; renaming onto the link would replace the link.
    if (::lstat(out.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        target_ = std::filesystem::canonical(out, ec);
        if (ec) return failed(Problem::BadTarget, "a link that leads nowhere", error);
    }
    const std::string journal = store.file().string();
    const std::filesystem::path journalFiles[] = {journal, journal + "-wal", journal + "-shm", journal + ".lock"};
    if (::stat(target_.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return failed(Problem::BadTarget, "it is a folder", error);
        if (!S_ISREG(info.st_mode)) return failed(Problem::BadTarget, "it is not a regular file", error);
        for (const auto& f : journalFiles) {
            if (sameFile(info, f)) return failed(Problem::BadTarget, "it belongs to the journal", error);
        }
        // An early answer before any work is done. commit() enforces the rule again, because a
        // file may appear at the target while the export is being written.
        if (replace == Replace::No) return failed(Problem::TargetExists, "replacing it was not asked for", error);
    } else {
        // The journal's log files come and go: their names are kept free too.
        const auto wanted = std::filesystem::weakly_canonical(std::filesystem::absolute(target_, ec), ec);
        // The target does not exist, so there is no inode to compare and the names must do.
        // weakly_canonical accepts paths whose last parts are missing.
        for (const auto& f : journalFiles) {
            std::error_code ignored;
            const auto name = std::filesystem::weakly_canonical(std::filesystem::absolute(f, ignored), ignored);
            if (!ec && !ignored && wanted == name)
                return failed(Problem::BadTarget, "it belongs to the journal", error);
        }
    }
    std::filesystem::path folder = target_.parent_path();
    // A bare file name has an empty parent path, which stands for the current folder.
    if (folder.empty()) folder = ".";
    // The temporary file lies in the target's folder because rename cannot cross file systems. For
    // "a.csv" the pattern is ".a.csv.XXXXXX"; mkostemp replaces the X's in place, so pattern then
    // holds the real name.
    std::string pattern = (folder / ("." + target_.filename().string() + ".XXXXXX")).string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return failed(Problem::ExportFailed, std::strerror(errno), error);
    // Set only once the file exists, so the destructor never removes a name this object did not
    // create.
    temp_ = pattern;
    return true;
}

bool ExportFile::write(std::string_view bytes, Error& error) {
    // One write call may take only part of the bytes, so the loop drops what was taken and goes on
    // with the rest. An interrupted call is repeated, and a call that takes nothing is reported as
    // a full disk. Empty input succeeds at once.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed(Problem::ExportFailed, std::strerror(n < 0 ? errno : ENOSPC), error);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool ExportFile::commit(Error& error) {
    // The contents must reach the disk before the rename; otherwise a crash could leave the
    // target's name on an incomplete file.
    if (::fsync(fd_) != 0) return failed(Problem::ExportFailed, std::strerror(errno), error);
    const int closed = ::close(fd_);
    // Cleared before the result is looked at, so that the destructor does not close the same
    // descriptor again when close reports an error.
    fd_ = -1;
    if (closed != 0) return failed(Problem::ExportFailed, std::strerror(errno), error);
    // rename replaces an existing file in one step. RENAME_NOREPLACE instead fails with EEXIST if
    // a file has appeared since open(), leaving no gap between check and rename.
    const int renamed = replace_ == Replace::Yes
                            ? ::rename(temp_.c_str(), target_.c_str())
                            : ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
    if (renamed != 0) {
        if (errno == EEXIST) return failed(Problem::TargetExists, "replacing it was not asked for", error);
        return failed(Problem::ExportFailed, std::strerror(errno), error);
    }
    // The temporary name is gone now; forgetting it leaves the destructor nothing to unlink.
    temp_.clear();
    // The new name on the disk too.
    std::filesystem::path folder = target_.parent_path();
    if (folder.empty()) folder = ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The export already stands under its name here, so a folder that cannot be opened does not
    // turn it into a failure.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace

std::string csvNumber(double value) {
    // Infinities and NaN become an empty field.
    if (!std::isfinite(value)) return {};
    // The values are kept as single-precision numbers; their shortest form reads back exactly.
    const auto f = static_cast<float>(value);
    char buffer[64];
    // Converting as float matters: 0.1F gives "0.1", while the same value widened to double would
    // give 0.10000000149011612. to_chars writes no terminating zero, so result.ptr marks the end.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, f);
    return std::string(buffer, result.ptr);
}

// The column order here must match the order in which exportCsv appends its fields: all powers
// first, then all ratios.
std::string csvHeader() {
    std::string header = "second,sample_index,level100,level200,distraction,sinking,poor_signal";
    for (const char* band : kBandNames) header += std::string(",") + band + "_power";
    for (const char* band : kBandNames) header += std::string(",") + band + "_ratio";
    return header;
}

bool exportCsv(Store& store, std::int64_t id, const std::filesystem::path& out, Error& error, Replace replace) {
    error = {};
    // Only asks whether the session exists. A session without counted seconds still gives a file
    // with just the header row.
    if (!store.session(id, error)) return false;
    const auto seconds = store.seconds(id, error);
    if (!seconds) return false;

    ExportFile file;
    if (!file.open(store, out, replace, error)) return false;
    std::string text = csvHeader();
    text += '\n';
    for (const StoredSecond& s : *seconds) {
        const SecondValues& v = s.values;
        text += std::to_string(s.second);
        text += ',';
        text += std::to_string(v.sampleIndex);
        // The comma is written even when the value is left out, so the later columns keep their
        // places.
        for (std::int32_t value : {v.level100, v.level200, v.distraction, v.sinking}) {
            text += ',';
            if (v.hasLevel) text += std::to_string(value);
        }
        text += ',';
        text += std::to_string(v.poorSignal);
        for (float p : v.bandPower) text += ',' + csvNumber(p);
        for (float r : v.bandRatio) text += ',' + csvNumber(r);
        text += '\n';
        // Hands the text on in pieces of a little over 65536 bytes, cut between rows, so a long
        // session is not built up as one string.
        if (text.size() > (1U << 16)) {
            if (!file.write(text, error)) return false;
            text.clear();
        }
    }
    // Writes the remaining rows, and commits only if that succeeded.
    return file.write(text, error) && file.commit(error);
}

namespace {

std::string edfOpenErrorText(int code) {
    switch (code) {
        case EDFLIB_MALLOC_ERROR: return "out of memory";
        case EDFLIB_NO_SUCH_FILE_OR_DIRECTORY: return "cannot create the file";
        case EDFLIB_MAXFILES_REACHED: return "too many open EDF files";
        case EDFLIB_FILE_ALREADY_OPENED: return "the file is already open";
        case EDFLIB_NUMBER_OF_SIGNALS_INVALID: return "invalid number of signals";
        default: return "EDFlib error " + std::to_string(code);
    }
}

// Onset in EDFlib's annotation unit (0.0001 s) of a raw-sample offset.
long long onsetOfSample(std::int64_t sample) { return static_cast<long long>(sample) * 10000 / kRawSampleRate; }

}  // namespace

// Reads the session, its samples and its events, works out the record and annotation layout, and
// then lets EDFlib write the temporary file: settings, samples, annotations, close. Once EDFlib
// has opened the file, ok carries the first failure through to the close, so its handle is
// released on that path too.
bool exportEdf(Store& store, std::int64_t id, const std::filesystem::path& out, Error& error, Replace replace) {
    error = {};
    const auto record = store.session(id, error);
    if (!record) return false;
    const auto samples = store.rawSamples(id, error);
    if (!samples) return false;
    const auto events = store.events(id, error);
    if (!events) return false;
    if (samples->empty()) {
        error = exportError(out, Problem::NothingToExport, "the session has no raw EEG samples");
        return false;
    }

    // The stored offset is added before gmtime_r splits the time, so the result is the local time
    // where the session was recorded, whatever time zone this machine uses now.
    const std::int64_t localSeconds = record->summary.startedUtcMs / 1000 + record->summary.utcOffsetSeconds;
    const std::time_t localTime = static_cast<std::time_t>(localSeconds);
    std::tm start{};
    gmtime_r(&localTime, &start);  // the local wall-clock time of the start
    const int year = start.tm_year + 1900;
    // EDF stores the start year with two digits, which stand for 1985 to 2084.
    if (year < 1985 || year > 2084) {
        error = exportError(out, Problem::ExportFailed, "EDF+ start year " + std::to_string(year) + " out of range");
        return false;
    }

    // Rounds up to whole one-second records: 513 samples at 512 per second give (513 + 511) / 512
    // = 2. The empty case has returned above, so records is at least 1 and can be divided by
    // below.
    const std::size_t records = (samples->size() + kRawSampleRate - 1) / kRawSampleRate;
    // The two extra annotations are the session's start and end. With 100 annotations in 30
    // records the division below gives (100 + 29) / 30 = 4 annotation signals.
    const std::size_t annotations = events->size() + 2;
    // Each data record carries a few annotations per annotation signal; a short session with many
    // events needs more annotation signals.
    const int annotationSignals =
        static_cast<int>(std::clamp<std::size_t>((annotations + records - 1) / records, 1, 64));

    ExportFile file;
    if (!file.open(store, out, replace, error)) return false;
    // EDFlib opens the temporary file by name with its own handle; the descriptor in file stays
    // open and is what commit() syncs later.
    const int handle = edfopen_file_writeonly(file.temp().c_str(), EDFLIB_FILETYPE_EDFPLUS, 1);
    if (handle < 0) {
        error = exportError(out, Problem::ExportFailed, edfOpenErrorText(handle));
        return false;
    }
    // The chain stops at the first setting that fails. All of them must come before the first
    // samples, since EDFlib writes the header then. The subsecond start counts in units of 100 ns,
    // so 250 ms becomes 2500000.
    bool ok = edf_set_samplefrequency(handle, 0, kRawSampleRate) == 0 &&
              edf_set_digital_maximum(handle, 0, kEdfDigitalMax) == 0 &&
              edf_set_digital_minimum(handle, 0, kEdfDigitalMin) == 0 &&
              edf_set_physical_maximum(handle, 0, kEdfPhysicalMax) == 0 &&
              edf_set_physical_minimum(handle, 0, kEdfPhysicalMin) == 0 && edf_set_label(handle, 0, "EEG") == 0 &&
              edf_set_physical_dimension(handle, 0, "uV") == 0 &&
              edf_set_startdatetime(handle, year, start.tm_mon + 1, start.tm_mday, start.tm_hour, start.tm_min,
                                    start.tm_sec) == 0 &&
              edf_set_subsecond_starttime(handle, static_cast<int>(record->summary.startedUtcMs % 1000) * 10000) == 0 &&
              edf_set_equipment(handle, "Stillpoint") == 0 &&
              edf_set_number_of_annotation_signals(handle, annotationSignals) == 0;

    std::vector<short> buffer(kRawSampleRate);
    for (std::size_t r = 0; ok && r < records; ++r) {
        const std::size_t from = r * kRawSampleRate;
        const std::size_t n = std::min<std::size_t>(kRawSampleRate, samples->size() - from);
        // EDFlib takes exactly one record's worth of samples per call. Only the last record can be
        // short: with 513 samples it has n = 1, and the fill clears the 511 values left from the
        // record before.
        std::copy_n(samples->begin() + static_cast<std::ptrdiff_t>(from), n, buffer.begin());
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end(), short{0});
        ok = edfwrite_digital_short_samples(handle, buffer.data()) == 0;
    }

    if (ok) ok = edfwrite_annotation_utf8(handle, 0, -1, "Session start") == 0;
    for (const StoredEvent& event : *events) {
        if (!ok) break;
        // Holds the event inside the recording even if its stored offset lies outside. Sample 256
        // then becomes 256 * 10000 / 512 = 5000 units, or 0.5 s. The duration -1 means that none
        // is given.
        const std::int64_t at =
            std::clamp<std::int64_t>(event.rawOffset, 0, static_cast<std::int64_t>(samples->size()));
        ok = edfwrite_annotation_utf8(handle, onsetOfSample(at), -1, std::string(eventKindText(event.kind)).c_str()) ==
             0;
    }
    if (ok) {
        std::string endText = "Session end";
        if (record->summary.ended) endText += " (" + std::string(endReasonText(*record->summary.ended)) + ")";
        ok = edfwrite_annotation_utf8(handle, onsetOfSample(static_cast<std::int64_t>(samples->size())), -1,
                                      endText.c_str()) == 0;
    }
    // Kept before the close, which may change errno, so the message can name the write that
    // failed.
    const int writeErrno = errno;
    const bool closed = edfclose_file(handle) == 0;
    if (!ok || !closed) {
        error = exportError(out, Problem::ExportFailed, std::strerror(ok ? errno : writeErrno));
        return false;
    }
    // EDFlib does not check all of its writes: the file is read back, and must hold every record.
    auto header = std::make_unique<edf_hdr_struct>();
    if (edfopen_file_readonly(file.temp().c_str(), header.get(), EDFLIB_DO_NOT_READ_ANNOTATIONS) != 0) {
        error = exportError(out, Problem::ExportFailed, "the file could not be written completely");
        return false;
    }
    // The count in the header must equal the number of records planned above.
    const bool complete = header->datarecords_in_file == static_cast<long long>(records);
    edfclose_file(header->handle);
    if (!complete) {
        error = exportError(out, Problem::ExportFailed, "the file could not be written completely");
        return false;
    }
    return file.commit(error);
}

}  // namespace stillpoint::journal

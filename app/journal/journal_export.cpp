#include "journal_export.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include <edflib.h>

namespace stillpoint::journal {

namespace {

Error exportError(const std::filesystem::path& out, Problem problem, const std::string& detail) {
    Error e;
    e.problem = problem;
    e.message = out.string() + ": " + problemText(problem);
    if (!detail.empty()) e.message += " (" + detail + ")";
    return e;
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};

}  // namespace

std::string csvNumber(double value) {
    if (!std::isfinite(value)) return {};
    // The values are kept as single-precision numbers; their shortest form reads back exactly.
    const auto f = static_cast<float>(value);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, f);
    return std::string(buffer, result.ptr);
}

std::string csvHeader() {
    std::string header = "second,sample_index,level100,level200,distraction,sinking,poor_signal";
    for (const char* band : kBandNames) header += std::string(",") + band + "_power";
    for (const char* band : kBandNames) header += std::string(",") + band + "_ratio";
    return header;
}

bool exportCsv(Store& store, std::int64_t id, const std::filesystem::path& out, Error& error) {
    error = {};
    if (!store.session(id, error)) return false;
    const auto seconds = store.seconds(id, error);
    if (!seconds) return false;

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(out.c_str(), "wb"));
    if (!file) {
        error = exportError(out, Problem::ExportFailed, std::strerror(errno));
        return false;
    }
    std::string text = csvHeader();
    text += '\n';
    for (const StoredSecond& s : *seconds) {
        const SecondValues& v = s.values;
        text += std::to_string(s.second);
        text += ',';
        text += std::to_string(v.sampleIndex);
        for (std::int32_t value : {v.level100, v.level200, v.distraction, v.sinking}) {
            text += ',';
            if (v.hasLevel) text += std::to_string(value);
        }
        text += ',';
        text += std::to_string(v.poorSignal);
        for (float p : v.bandPower) text += ',' + csvNumber(p);
        for (float r : v.bandRatio) text += ',' + csvNumber(r);
        text += '\n';
        if (text.size() > (1U << 16)) {
            if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) break;
            text.clear();
        }
    }
    const bool written =
        std::fwrite(text.data(), 1, text.size(), file.get()) == text.size() && std::fflush(file.get()) == 0;
    const int savedErrno = errno;
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) {
        std::error_code ignored;
        std::filesystem::remove(out, ignored);
        error = exportError(out, Problem::ExportFailed, std::strerror(written ? errno : savedErrno));
        return false;
    }
    return true;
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

bool exportEdf(Store& store, std::int64_t id, const std::filesystem::path& out, Error& error) {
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

    const std::int64_t localSeconds = record->summary.startedUtcMs / 1000 + record->summary.utcOffsetSeconds;
    const std::time_t localTime = static_cast<std::time_t>(localSeconds);
    std::tm start{};
    gmtime_r(&localTime, &start);  // the local wall-clock time of the start
    const int year = start.tm_year + 1900;
    if (year < 1985 || year > 2084) {
        error = exportError(out, Problem::ExportFailed, "EDF+ start year " + std::to_string(year) + " out of range");
        return false;
    }

    const std::size_t records = (samples->size() + kRawSampleRate - 1) / kRawSampleRate;
    const std::size_t annotations = events->size() + 2;
    // Each data record carries a few annotations per annotation signal; a short session with many
    // events needs more annotation signals.
    const int annotationSignals =
        static_cast<int>(std::clamp<std::size_t>((annotations + records - 1) / records, 1, 64));

    const int handle = edfopen_file_writeonly(out.c_str(), EDFLIB_FILETYPE_EDFPLUS, 1);
    if (handle < 0) {
        error = exportError(out, Problem::ExportFailed, edfOpenErrorText(handle));
        return false;
    }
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
        std::copy_n(samples->begin() + static_cast<std::ptrdiff_t>(from), n, buffer.begin());
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end(), short{0});
        ok = edfwrite_digital_short_samples(handle, buffer.data()) == 0;
    }

    if (ok) ok = edfwrite_annotation_utf8(handle, 0, -1, "Session start") == 0;
    for (const StoredEvent& event : *events) {
        if (!ok) break;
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
    const int writeErrno = errno;
    const bool closed = edfclose_file(handle) == 0;
    if (!ok || !closed) {
        std::error_code ignored;
        std::filesystem::remove(out, ignored);
        error = exportError(out, Problem::ExportFailed, std::strerror(ok ? errno : writeErrno));
        return false;
    }
    return true;
}

}  // namespace stillpoint::journal

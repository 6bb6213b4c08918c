#!/usr/bin/env python3
"""Reads an EDF+ export of the practice journal with MNE-Python and checks what a user of MNE sees.

Usage: read_edf_mne.py FILE SECONDS RATE COUNT_AT_100 COUNT_AT_300
Exit 0 when everything matches, 1 with the differences otherwise, 77 when MNE is not installed.
"""
import sys

try:
    import mne
except ImportError as error:
    print(f"cannot import mne: {error}")
    sys.exit(77)

MICROVOLTS_PER_COUNT = 1.8 / 4096 / 2000 * 1e6


def main():
    path, seconds, rate, at100, at300 = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    raw = mne.io.read_raw_edf(path, preload=True, verbose="error")
    problems = []
    if raw.info["sfreq"] != rate:
        problems.append(f"sample rate {raw.info['sfreq']}, expected {rate}")
    if raw.ch_names != ["EEG"]:
        problems.append(f"channels {raw.ch_names}, expected ['EEG']")
    if raw.n_times != seconds * rate:
        problems.append(f"{raw.n_times} samples, expected {seconds * rate}")
    duration = raw.n_times / raw.info["sfreq"]
    if abs(duration - seconds) > 1e-9:
        problems.append(f"duration {duration} s, expected {seconds} s")
    data = raw.get_data()[0]  # volts
    for index, counts in ((100, at100), (300, at300)):
        want = counts * MICROVOLTS_PER_COUNT * 1e-6
        if abs(data[index] - want) > 2e-9:
            problems.append(f"sample {index} is {data[index]} V, expected {want} V")
    date = raw.info["meas_date"]
    if date is None or (date.year, date.month, date.day, date.hour, date.minute, date.second) != (2025, 11, 2, 8, 5, 9):
        problems.append(f"start {date}, expected 2025-11-02 08:05:09")
    descriptions = list(raw.annotations.description)
    for text in ("Session start", "Pause", "Resume", "EEG signal lost", "Signal resumed", "Session end (Stop)"):
        if text not in descriptions:
            problems.append(f"annotation {text!r} missing from {descriptions}")
    if "Pause" in descriptions:
        onset = raw.annotations.onset[descriptions.index("Pause")]
        if abs(onset - 5.0) > 1e-3:
            problems.append(f"pause at {onset} s, expected 5 s")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

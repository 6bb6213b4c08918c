// The settings file: default text, reading every position, replacement codes, saving.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "settings_file.h"
#include "settings_text.h"
#include "settings_writer.h"
#include "temp_folder.h"

namespace stillpoint::settings_test {
namespace {

namespace fs = std::filesystem;

// The settings are one line of thirty digits, a code for each position. loadSettings brings the
// line from the file into state.settingsText, applySettings turns the codes into fields and
// replaces codes it does not accept, and saveSettings turns the fields back into digits and swaps
// the file. The fixture gives each test its own folder and state; the tests without it work on
// texts in memory, and the last ones drive SettingsWriter, which writes from its own thread.
class SettingsFileTest : public ::testing::Test {
protected:
    test_support::TempFolder folder{"stillpoint-settings"};
    // Members are built in the order written: dir needs folder, and the reference state needs
    // statePtr.
    fs::path dir = folder.path();
    fs::path file;
    std::unique_ptr<ProgramState> statePtr = std::make_unique<ProgramState>();
    ProgramState& state = *statePtr;

    void SetUp() override { file = dir / "eeg.cfg"; }

    void writeFile(const std::string& contents) {
        std::ofstream out(file, std::ios::binary);
        out << contents;
    }
    std::string readFile() {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream contents;
        contents << in.rdbuf();
        return contents.str();
    }
    // The order of a directory listing is unspecified, so the result is compared only with lists
    // of one name. A temporary file left behind would show up here.
    std::vector<std::string> directoryEntries() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    // The order matters: applySettings decodes the text that loadSettings has just put into the
    // state.
    void load() {
        loadSettings(state, file);
        applySettings(state);
    }
};

TEST_F(SettingsFileTest, NoFileWritesAndAppliesTheDefaultText) {
    // Start from values unlike the defaults, so every field is seen to be set.
    state.threshold = 100;
    state.window100s = false;
    state.thresholdSoundOn = false;
    state.timerSeconds = 60;
    load();
    // With no file present, loading itself creates one holding the default text.
    EXPECT_EQ(readFile(), "300101100000000023100000110000");
    EXPECT_EQ(std::string(state.settingsText.data()), "300101100000000023100000110000");
    // The leading "3" stands for 55. The "2", "3" and "1" at positions 16 to 18 give the timer of
    // 120 seconds, the stop window of 60 and the stop level of 45 checked below.
    EXPECT_EQ(state.threshold, 55);
    EXPECT_EQ(state.soundWhenBelow, 0);
    EXPECT_EQ(state.soundIsNoise, 0);
    EXPECT_TRUE(state.window100s);
    EXPECT_TRUE(state.showSinking);
    EXPECT_TRUE(state.chartBinAverage);
    EXPECT_FALSE(state.showDistraction || state.showLevel);
    for (std::size_t b = 0; b < kBandCount; ++b) {
        EXPECT_FALSE(state.showBand[b]);
    }
    EXPECT_FALSE(state.connectSoundOn || state.peakSoundOn || state.skipFirst30);
    EXPECT_FALSE(state.timerOn);
    EXPECT_EQ(state.timerSeconds, 120);
    EXPECT_FALSE(state.stopRuleOn);
    EXPECT_EQ(state.stopWindowSeconds, 60);
    EXPECT_EQ(state.stopLevel, 45);
    EXPECT_EQ(state.levelScale, 1);
    EXPECT_TRUE(state.thresholdSoundOn);
    EXPECT_FALSE(state.averaging1s);
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"eeg.cfg"});
}

TEST_F(SettingsFileTest, ANineAloneGivesTheFallbacksAndIsSavedWithAFourFirst) {
    writeFile("9");
    load();
    // Only position 0 has a character, and "9" is no threshold code; the other 29 positions are
    // empty. The fallback for a bad or absent code is not the default text: the threshold becomes
    // 60 instead of 55, the timer 300 instead of 120, the stop level 50 instead of 45.
    EXPECT_EQ(state.threshold, 60);
    EXPECT_EQ(state.soundWhenBelow, 1);
    EXPECT_EQ(state.soundIsNoise, 1);
    EXPECT_EQ(state.timerSeconds, 300);
    EXPECT_EQ(state.stopWindowSeconds, 60);
    EXPECT_EQ(state.stopLevel, 50);
    // On/off options without a code fall back to on. The exceptions, spareOptionC and averaging1s,
    // are checked after the bands.
    for (auto* onOff : {&state.window100s, &state.connectSoundOn, &state.showSinking, &state.chartBinAverage,
                        &state.timerOn, &state.stopRuleOn, &state.showDistraction, &state.showLevel, &state.skipFirst30,
                        &state.thresholdSoundOn, &state.spareOptionA, &state.spareOptionB, &state.peakSoundOn}) {
        EXPECT_TRUE(*onOff);
    }
    for (std::size_t b = 0; b < kBandCount; ++b) {
        EXPECT_TRUE(state.showBand[b]);
    }
    EXPECT_FALSE(state.spareOptionC);
    EXPECT_EQ(state.levelScale, 1);
    EXPECT_FALSE(state.averaging1s);
    // The replaced codes are written back at reading time.
    EXPECT_EQ(state.settingsText[0], '4');
    EXPECT_EQ(state.settingsText[16], '4');
    EXPECT_EQ(state.settingsText[17], '3');
    EXPECT_EQ(state.settingsText[18], '2');

    ASSERT_TRUE(saveSettings(state, file));
    // The save writes a full line though the file held one character. The two zeros belong to the
    // two options that stayed off.
    EXPECT_EQ(readFile(), "411111111111111143211011111110");
}

TEST_F(SettingsFileTest, OnlyTheFirstThirtyCharactersOfTheFirstLineCount) {
    struct Row {
        int line;
        std::string contents;
        std::string text;
    };
    // The text ends at the first line break, with or without a carriage return, or after thirty
    // characters. An empty file or an empty first line gives an empty text, unlike a missing file,
    // which gives the default one.
    const Row rows[] = {
        {__LINE__, "811101100000000094200000211001EXTRA\nmore", "811101100000000094200000211001"},
        {__LINE__, "811101100000000094200000211001\n300101100000000023100000110000", "811101100000000094200000211001"},
        {__LINE__, "8121\n300101100000000023100000110000", "8121"},
        {__LINE__, "8121\r\n3001", "8121"},
        {__LINE__, "", ""},
        {__LINE__, "\n812", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        writeFile(row.contents);
        // applySettings is left out on purpose here: it would write replacement codes into the
        // short texts, and they would no longer match the rows.
        loadSettings(state, file);
        EXPECT_EQ(std::string(state.settingsText.data()), row.text);
        EXPECT_EQ(readFile(), row.contents);  // reading never changes the file
    }
    writeFile("811101100000000094200000211001EXTRA\nmore");
    load();
    // Decoded from the line: "8" first gives 100, "9" at position 16 gives 3600 seconds, "4" at 17
    // gives 120, "2" at 24 selects scale 2 and the last "1" turns averaging1s on.
    EXPECT_EQ(state.threshold, 100);
    EXPECT_EQ(state.timerSeconds, 3600);
    EXPECT_EQ(state.stopWindowSeconds, 120);
    EXPECT_EQ(state.levelScale, 2);
    EXPECT_TRUE(state.averaging1s);
    ASSERT_TRUE(saveSettings(state, file));
    // The extra characters and the second line are gone, as a save writes the thirty codes and
    // nothing more.
    EXPECT_EQ(readFile(), "811101100000000094200000211001");
}

TEST_F(SettingsFileTest, ScaleCodesAndAChangedThresholdAreSavedAsTheirCodes) {
    writeFile("300101100000000023100000010000");  // position 24 holds "0"
    load();
    // "0" is no scale code, so scale 1 is used and position 24 is saved as "1".
    EXPECT_EQ(state.levelScale, 1);
    // Changing the field is enough: saving encodes from the fields, so the first digit turns from
    // "3" (55) into "7" (90).
    state.threshold = 90;
    ASSERT_TRUE(saveSettings(state, file));
    EXPECT_EQ(readFile(), "700101100000000023100000110000");
}

TEST_F(SettingsFileTest, SavingReplacesTheFileAndLeavesNoTemporaryBehind) {
    writeFile("old contents that are longer than thirty characters");
    load();
    ASSERT_TRUE(saveSettings(state, file));
    // The old line was longer than thirty characters, so this size shows that none of its tail
    // survives.
    EXPECT_EQ(readFile().size(), kSettingsLength);
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"eeg.cfg"});
}

// The settings sit beside the EEG data of the journal: the user's alone, whatever the umask.
TEST_F(SettingsFileTest, TheFileIsTheUsersAlone) {
    // With a umask of 0 nothing trims the mode asked for at creation, so the check sees the
    // program's own choice. The umask belongs to the whole process, hence it is put back before an
    // assertion can leave the test.
    const mode_t oldMask = ::umask(0);
    load();
    ::umask(oldMask);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST_F(SettingsFileTest, AFailedSaveKeepsTheOldFile) {
    const fs::path missing = dir / "no-such-folder" / "eeg.cfg";
    EXPECT_FALSE(saveSettings(state, missing));
    writeFile("811101100000000094200000211001");
    fs::create_directory(dir / "blocker");
    EXPECT_FALSE(replaceFileContents(dir / "blocker", "x"));  // a folder cannot be replaced by a file
    // A failed replacement next to it must leave the real settings file as it was.
    EXPECT_EQ(readFile(), "811101100000000094200000211001");
    EXPECT_TRUE(fs::is_directory(dir / "blocker"));
}

TEST_F(SettingsFileTest, AnUnreadableSettingsPathRunsOnTheDefaultText) {
    fs::create_directory(file);  // "eeg.cfg" is a folder: it cannot be read nor replaced
    load();
    // The default text is used in memory although it could not be written to disk.
    EXPECT_EQ(std::string(state.settingsText.data()), "300101100000000023100000110000");
    EXPECT_TRUE(fs::is_directory(file));
}

// Every byte value at every position loads to a valid setting, is saved as a valid code, and
// reading the saved text again gives the same settings.
TEST(SettingsCodes, EveryByteAtEveryPositionGivesAValidSetting) {
    // Lists the values the numeric fields may take. Plain on/off fields are left out because they
    // cannot hold a wrong value; spareOptionC must stay off whatever the byte is. A newly allowed
    // value has to be added here.
    const auto valid = [](const ProgramState& s) {
        const auto oneOf = [](int v, std::initializer_list<int> values) {
            return std::find(values.begin(), values.end(), v) != values.end();
        };
        return oneOf(s.threshold, {40, 50, 55, 60, 70, 80, 90, 100}) && oneOf(s.soundWhenBelow, {0, 1}) &&
               oneOf(s.soundIsNoise, {0, 1}) && oneOf(s.levelScale, {1, 2}) &&
               oneOf(s.timerSeconds, {60, 120, 180, 300, 600, 900, 1200, 1800, 3600}) &&
               oneOf(s.stopWindowSeconds, {20, 30, 60, 120}) && oneOf(s.stopLevel, {45, 50, 55, 60, 65, 70, 75, 80}) &&
               !s.spareOptionC;
    };
    // applySettings sets every settings field, so two records serve every case.
    auto state = std::make_unique<ProgramState>();
    auto again = std::make_unique<ProgramState>();
    for (std::size_t position = 0; position < kSettingsLength; ++position) {
        for (int byte = 0; byte < 256; ++byte) {
            // Each case starts again from the full default text, so one byte differs at a time: 30
            // * 256 = 7680 cases. A line feed ends the line at its position, which also tests the
            // fallbacks for all positions after it.
            std::string contents(kDefaultSettingsText);
            contents[position] = static_cast<char>(byte);
            state->settingsText = settingsTextFromContents(contents);
            applySettings(*state);
            ASSERT_TRUE(valid(*state)) << "position " << position << " byte " << byte;
            const std::string saved(storeSettingsIntoText(*state));
            ASSERT_EQ(saved.size(), kSettingsLength);
            ASSERT_EQ(saved.find_first_not_of("0123456789"), std::string::npos);

            again->settingsText = settingsTextFromContents(saved);
            applySettings(*again);
            // Comparing the saved texts stands in for comparing the fields one by one, since each
            // text is encoded from them.
            ASSERT_EQ(std::string(storeSettingsIntoText(*again)), saved) << "position " << position;
        }
    }
}

// The writer's thread writes the settings in order, the last change winning; flush() waits for it and
// tells a failed write; a later change written after a failure is on disk again.
TEST_F(SettingsFileTest, TheWriterWritesTheLastChangeAndFlushWaitsForIt) {
    SettingsWriter writer(file);
    // The writes are queued faster than they need to reach the disk; only the last, "199", has to
    // be there after flush().
    for (int k = 0; k < 200; ++k) writer.write(std::to_string(k));
    EXPECT_TRUE(writer.flush());
    EXPECT_EQ(readFile(), "199");
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"eeg.cfg"}) << "no temporary file is left";

    SettingsWriter nowhere(dir / "missing" / "eeg.cfg");
    nowhere.write("x");
    // The parent folder does not exist, so the write fails, and flush() is where the caller learns
    // of it.
    EXPECT_FALSE(nowhere.flush());
    fs::create_directory(dir / "missing");
    nowhere.write("y");
    // The earlier failure does not stick: once the folder exists, the next write succeeds and
    // flush() reports true.
    EXPECT_TRUE(nowhere.flush());
}

TEST_F(SettingsFileTest, TheWriterKeepsItsFileWhenTheCurrentFolderChanges) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    {
        SettingsWriter writer;  // "eeg.cfg" in the folder current now
        // The folder is changed back before the write. A writer that resolved its relative name
        // only when writing would put the file into the previous folder, and the read below would
        // not find "z".
        fs::current_path(previous);
        writer.write("z");
    }  // the destructor flushes
    EXPECT_EQ(readFile(), "z");
}

}  // namespace
}  // namespace stillpoint::settings_test

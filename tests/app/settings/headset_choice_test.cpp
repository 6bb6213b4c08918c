// The headset choice file "headset.cfg": what each first line selects, damaged files, names, and
// the atomic save read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "headset_choice.h"
#include "temp_folder.h"

namespace stillpoint::settings_test {
namespace {

using Way = HeadsetChoice::Way;

// The tests follow a headset choice from text to value and back, then through a real file.
// parseHeadsetChoice turns contents into a choice and a note, and headsetChoiceText writes the
// same format; the file tests add loadHeadsetChoice and saveHeadsetChoice in a temporary folder.
// Contents whose first line is not understood fall back to the serial search and carry the damage
// note, so a reader gets a usable choice either way.
TEST(HeadsetChoiceText, EachContentsSelectsItsWay) {
    const std::string longName(300, 'x');
    // The first line must match exactly: lower case, one space before the address, six pairs of
    // hex digits with colons, nothing after them but a line end, with or without a carriage
    // return. Later lines are looser: unknown ones are skipped, only the one space after "name" is
    // removed, and control characters are dropped. The row with an embedded zero byte passes its
    // length of 29 (10 + 17 + 2), as a plain literal would end at that byte.
    const struct {
        int line;
        std::string contents;
        Way way;
        std::string address;
        std::string name;
        bool damaged;
    } cases[] = {
        {__LINE__, "serial\n", Way::SerialPorts, "", "", false},
        {__LINE__, "serial", Way::SerialPorts, "", "", false},
        {__LINE__, "serial\r\nname ignored\r\n", Way::SerialPorts, "", "", false},
        {__LINE__, "bluetooth AA:BB:CC:DD:EE:FF\n", Way::Bluetooth, "AA:BB:CC:DD:EE:FF", "", false},
        {__LINE__, "bluetooth 00:1a:7d:da:71:13\r\nname Crestband 7113\r\n", Way::Bluetooth, "00:1A:7D:DA:71:13",
         "Crestband 7113", false},
        {__LINE__, "bluetooth 00:11:22:33:44:55\nfuture thing\nname  Two  spaces \n", Way::Bluetooth,
         "00:11:22:33:44:55", " Two  spaces ", false},
        {__LINE__,
         "bluetooth 00:11:22:33:44:55\nname A\tB\x01"
         "C\n",
         Way::Bluetooth, "00:11:22:33:44:55", "ABC", false},
        {__LINE__, "bluetooth 00:11:22:33:44:55\nname " + longName, Way::Bluetooth, "00:11:22:33:44:55",
         std::string(248, 'x'), false},
        // damaged: the serial search, with a note
        {__LINE__, "", Way::SerialPorts, "", "", true},
        {__LINE__, "\nbluetooth AA:BB:CC:DD:EE:FF\n", Way::SerialPorts, "", "", true},
        {__LINE__, "Serial\n", Way::SerialPorts, "", "", true},
        {__LINE__, "serial \n", Way::SerialPorts, "", "", true},
        {__LINE__, "bluetooth\n", Way::SerialPorts, "", "", true},
        {__LINE__, "bluetooth AA:BB:CC:DD:EE\n", Way::SerialPorts, "", "", true},
        {__LINE__, "bluetooth AA:BB:CC:DD:EE:FF:00\n", Way::SerialPorts, "", "", true},
        {__LINE__, "bluetooth AA-BB-CC-DD-EE-FF\n", Way::SerialPorts, "", "", true},
        {__LINE__, "bluetooth AA:BB:CC:DD:EE:FG\n", Way::SerialPorts, "", "", true},
        {__LINE__, "bluetooth  AA:BB:CC:DD:EE:FF\n", Way::SerialPorts, "", "", true},
        {__LINE__, std::string("bluetooth AA:BB:CC:DD:EE:FF\0\n", 29), Way::SerialPorts, "", "", true},
        {__LINE__,
         "\xff\xfe"
         "s\0e\0r\0",
         Way::SerialPorts, "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "line " << c.line);
        const HeadsetChoiceReading reading = parseHeadsetChoice(c.contents);
        EXPECT_EQ(reading.choice.way, c.way);
        // Damaged rows expect an empty address and name, so nothing of a half-understood line may
        // leak into the choice. Good addresses come back in capitals.
        EXPECT_EQ(reading.choice.address, c.address);
        EXPECT_EQ(reading.choice.name, c.name);
        EXPECT_EQ(reading.note, c.damaged ? kDamagedHeadsetChoiceNote : "");
    }
}

TEST(HeadsetChoiceText, ANameIsNeverCutInsideACharacter) {
    // The limit of 248 counts bytes. 247 letters and a two-byte character make 249, and a plain
    // cut at 248 would leave half of that character, so it is dropped whole.
    std::string name(247, 'a');
    name += "\xc3\xa9";  // é across the limit
    const HeadsetChoiceReading reading = parseHeadsetChoice("bluetooth 00:11:22:33:44:55\nname " + name + "\n");
    EXPECT_EQ(reading.choice.name, std::string(247, 'a'));
}

TEST(HeadsetChoiceText, WrittenTextReadsBackToTheSameChoice) {
    // The empty braces are the default choice, which is the serial search and is written as
    // "serial".
    const HeadsetChoice choices[] = {
        {},
        {Way::Bluetooth, "AA:BB:CC:DD:EE:FF", ""},
        {Way::Bluetooth, "AA:BB:CC:DD:EE:FF", "Crestband \xc3\xa9"},
    };
    for (const HeadsetChoice& choice : choices) {
        SCOPED_TRACE(headsetChoiceText(choice));
        const HeadsetChoiceReading reading = parseHeadsetChoice(headsetChoiceText(choice));
        EXPECT_EQ(reading.choice, choice);
        EXPECT_EQ(reading.note, "");
    }
    // The line break inside the name is removed. Kept, it would put "serial" on a line of its own.
    EXPECT_EQ(headsetChoiceText({Way::Bluetooth, "aa:bb:cc:dd:ee:0f", "X\nserial"}),
              "bluetooth AA:BB:CC:DD:EE:0F\nname Xserial\n")
        << "capitals, and a name cannot add a line";
    // Without a valid address the Bluetooth choice is not written at all, and its name goes with
    // it. The text therefore stays one that the parser accepts without a note.
    EXPECT_EQ(headsetChoiceText({Way::Bluetooth, "not an address", "X"}), "serial\n");
}

class HeadsetChoiceFile : public ::testing::Test {
protected:
    // The folder must stay declared before the file path, which is built from it. GoogleTest makes
    // a new fixture for each test, so each starts with an empty folder.
    test_support::TempFolder folder{"stillpoint-headset-choice"};
    std::filesystem::path file = folder / "headset.cfg";

    std::string readFile() const {
        // Reads the raw bytes rather than going through loadHeadsetChoice, so the written form
        // itself is checked.
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(HeadsetChoiceFile, AMissingFileMeansTheSerialSearchWithoutANote) {
    const HeadsetChoiceReading reading = loadHeadsetChoice(file);
    EXPECT_EQ(reading.choice.way, Way::SerialPorts);
    // A missing file is not damage, while an existing empty one is: the empty contents in the
    // table above do give the note.
    EXPECT_EQ(reading.note, "");
    EXPECT_FALSE(std::filesystem::exists(file)) << "reading creates nothing";
}

TEST_F(HeadsetChoiceFile, SavingReplacesTheWholeFileAndLeavesNoTemporaryFile) {
    {
        std::ofstream out(file, std::ios::binary);
        // The old contents are longer than the new, so a save that wrote over them without
        // shortening the file would leave a tail behind.
        out << "garbage that is longer than what replaces it\n\n\n";
    }
    EXPECT_EQ(loadHeadsetChoice(file).note, kDamagedHeadsetChoiceNote);
    const HeadsetChoice chosen{Way::Bluetooth, "00:1A:7D:DA:71:13", "Crestband"};
    ASSERT_TRUE(saveHeadsetChoice(chosen, file));
    EXPECT_EQ(readFile(), "bluetooth 00:1A:7D:DA:71:13\nname Crestband\n");
    EXPECT_EQ(loadHeadsetChoice(file).choice, chosen);
    // The second save goes from a longer text to a shorter one, over a file that saveHeadsetChoice
    // wrote itself.
    ASSERT_TRUE(saveHeadsetChoice({}, file));
    EXPECT_EQ(readFile(), "serial\n");
    int entries = 0;
    // Only the number of entries matters; a temporary file left by either save would make it 2.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(HeadsetChoiceFile, AFileThatCannotBeWrittenIsReportedAndTheOldOneStays) {
    ASSERT_TRUE(saveHeadsetChoice({Way::Bluetooth, "00:11:22:33:44:55", ""}, file));
    // Saving does not create the missing parent folder, it returns false.
    EXPECT_FALSE(saveHeadsetChoice({}, folder / "missing-folder" / "headset.cfg"));
    EXPECT_EQ(loadHeadsetChoice(file).choice.address, "00:11:22:33:44:55");
}

}  // namespace
}  // namespace stillpoint::settings_test

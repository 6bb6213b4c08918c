// The built simulator, run as the program meets it: found through the port map, read through hedlink,
// closed and reopened, stopped by signals; and every kind of bad input refused with one line.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>

#include "hedlink.h"
#include "hedlink_reader.h"
#include "packet_encoder.h"
#include "sim_process.h"
#include "temp_folder.h"
#include "timeline_csv.h"

namespace headsetsim::tools_test {
namespace {

using namespace std::chrono_literals;

class HeadsetSimE2eTest : public ::testing::Test {
protected:
    std::filesystem::path port(int n) const { return dir_ / ("ports/COM" + std::to_string(n)); }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }

    // Connects a new hedlink connection to `name`, waiting for the simulator to be there.
    int connect(const std::string& name) {
        const int id = HL_GetNewConnectionId();
        EXPECT_GE(id, 0);
        EXPECT_TRUE(waitFor([&] { return HL_Connect(id, name.c_str(), 57600, HL_SOURCE_SERIAL) == 0; })) << name;
        return id;
    }

    // Reads until `count` value packets arrived (or 30 s passed).
    static std::vector<SecondValues> readSeconds(int id, std::size_t count) {
        std::vector<SecondValues> seconds;
        readSerialUntil(
            id,
            [&](const ReadPacket& p) {
                if (p.values) seconds.push_back(*p.values);
                return seconds.size() >= count;
            },
            30s);
        return seconds;
    }

    stillpoint::test_support::TempFolder dir_;
};

TEST_F(HeadsetSimE2eTest, BadInputIsRefusedWithOneLine) {
    write("bad.csv", "# header next\n" + timelineHeader() + "\n0,50,60,2500,900,3600,1600,700,700,300\n");
    write("range.csv", "0,50,60,2500,900,3600,1600,700,700,300,200\n300,50,60,2500,900,3600,1600,700,700,300,200\n");
    write("empty.bin", "");
    std::filesystem::create_directory(dir_ / "ports");
    std::filesystem::create_symlink("/dev/ttyUSB0", port(9));
    struct Case {
        int line;
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {__LINE__, {"sleepy"}, 2, "headset-sim: unknown scenario 'sleepy'"},
        {__LINE__, {"--speed", "fast"}, 2, "option --speed needs a number"},
        {__LINE__, {"--port", "300"}, 2, "option --port needs a whole number from 1 to 255"},
        {__LINE__, {"--colour"}, 2, "unknown option '--colour'"},
        {__LINE__, {"timeline"}, 2, "scenario timeline needs a FILE"},
        {__LINE__, {"timeline", "missing.csv"}, 1, "cannot read missing.csv: No such file or directory"},
        {__LINE__, {"timeline", "bad.csv"}, 1, "bad.csv:3: expected 11 fields"},
        {__LINE__, {"timeline", "range.csv"}, 1, "range.csv:2: poor_signal 300 is out of range 0..255"},
        {__LINE__, {"timeline", "ports"}, 1, "cannot read ports: it is a folder"},
        {__LINE__, {"replay", "empty.bin"}, 1, "empty.bin is empty"},
        {__LINE__, {"replay", "nothing.bin"}, 1, "cannot read nothing.bin"},
        {__LINE__, {"--port", "9"}, 1, "ports/COM9 is taken (links to /dev/ttyUSB0)"},
        {__LINE__, {"timeline", "bad.csv", "--print-seconds", "3"}, 1, "bad.csv:3:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case at line " + std::to_string(c.line));
        SimProcess sim(c.args, dir_.path());
        EXPECT_EQ(sim.waitExit(), c.status);
        const std::string err = sim.err();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_FALSE(linkExists(port(1)));
    }
    EXPECT_EQ(std::filesystem::read_symlink(port(9)), "/dev/ttyUSB0");
}

TEST_F(HeadsetSimE2eTest, SecondSimulatorOnTheSamePortIsRefused) {
    SimProcess first({"--port", "5"}, dir_.path());
    ASSERT_TRUE(waitFor([&] { return linkExists(port(5)); }));
    const auto target = std::filesystem::read_symlink(port(5));
    SimProcess second({"--port", "5", "restless"}, dir_.path());
    EXPECT_EQ(second.waitExit(), 1);
    EXPECT_NE(second.err().find("ports/COM5 is in use by another headset-sim (pid "), std::string::npos)
        << second.err();
    EXPECT_TRUE(first.running());
    EXPECT_EQ(std::filesystem::read_symlink(port(5)), target);
}

TEST_F(HeadsetSimE2eTest, TimelineArrivesThroughThePortMapAtTheAskedSpeed) {
    // Sixty seconds, each known by its attention value: the worked example of the level computation
    // first, then numbered seconds, and edge values to close.
    std::string csv = "# sixty seconds\n" + timelineHeader() + "\n0,0,60,2500,900,3600,1600,700,700,300,200\n";
    for (int i = 1; i < 59; ++i)
        csv += "0," + std::to_string(i) + ",40,160000,90000,48000,39000,32000,20000,10000,6400\r\n";
    csv += "255,255,255,-1,-2,-8388608,8388608,16777215,123456,7,42\n";
    write("session.csv", csv);
    const auto rows = parseTimeline(csv).rows;
    ASSERT_EQ(rows.size(), 60u);
    const auto rowOf = [](const SecondValues& v) { return v.attention == 255 ? 59 : int(v.attention); };

    const auto spawned = std::chrono::steady_clock::now();
    SimProcess sim({"timeline", "session.csv", "--speed", "20", "--port", "4"}, dir_.path());
    ASSERT_TRUE(waitFor([&] { return linkExists(port(4)); })) << sim.err();
    InFolder here(dir_.path());
    const int id = connect("\\\\.\\COM4");
    std::vector<SecondValues> seconds;
    readSerialUntil(
        id,
        [&](const ReadPacket& p) {
            if (p.values) seconds.push_back(*p.values);
            return p.values && p.values->poorSignal == 255;
        },
        30s);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - spawned).count();

    // Every second arrives with the values of its row, in order. The connection may miss the first ones
    // while it opens, and a reader starved by a busy machine may miss some (the simulator drops what the
    // terminal cannot hold), so only most of them are required.
    EXPECT_GE(seconds.size(), 40u) << sim.err();
    ASSERT_FALSE(seconds.empty()) << "nothing arrived";
    int previous = -1;
    for (const SecondValues& v : seconds) {
        const int row = rowOf(v);
        EXPECT_GT(row, previous);
        previous = row;
        if (row < 59) {
            EXPECT_EQ(v, rows[row]) << "row " << row;
        }
    }
    EXPECT_EQ(seconds.back(), (SecondValues{255, 255, 255, {-1, -2, -8388608, -8388608, -1, 123456, 7, 42}}));
    // A minute of session at speed 20 takes three seconds: never less, and not very much more.
    EXPECT_GT(took, 2.95);
    EXPECT_LT(took, 30.0);

    // After the last row the headset falls silent, and the port stays open.
    std::this_thread::sleep_for(300ms);
    while (HL_ReadPackets(id, -1) > 0) {
    }
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(HL_ReadPackets(id, -1), -2);
    EXPECT_TRUE(sim.running());
    HL_FreeConnection(id);
}

TEST_F(HeadsetSimE2eTest, ProgramClosingAndReopeningThePortKeepsTheStreamGoing) {
    std::string csv;
    for (int i = 1; i <= 100; ++i)
        csv += "0," + std::to_string(i) + ",50,160000,90000,48000,39000,32000,20000,10000,6400\n";
    write("numbered.csv", csv);
    // Without raw samples the terminal holds a minute of stream, so a slow reader loses nothing.
    SimProcess sim({"timeline", "numbered.csv", "--speed", "10", "--port", "2", "--loop", "--no-raw"}, dir_.path());
    ASSERT_TRUE(waitFor([&] { return linkExists(port(2)); })) << sim.err();
    InFolder here(dir_.path());
    int last = 0;
    for (int session = 0; session < 3; ++session) {
        SCOPED_TRACE(session);
        const int id = connect("COM2");
        const auto seconds = readSeconds(id, 4);
        ASSERT_EQ(seconds.size(), 4u);
        // Seconds run on in order, across each reconnection.
        for (std::size_t k = 1; k < seconds.size(); ++k)
            EXPECT_EQ(seconds[k].attention % 100, (seconds[k - 1].attention + 1) % 100);
        EXPECT_NE(seconds.front().attention, last);
        last = seconds.back().attention;
        HL_Disconnect(id);
        HL_FreeConnection(id);
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(sim.running());
    }
}

TEST_F(HeadsetSimE2eTest, PrintedSecondsAreWhatTheStreamCarries) {
    SimProcess printer({"drowsy", "--seed", "9", "--print-seconds", "40"}, dir_.path());
    ASSERT_EQ(printer.waitExit(), 0);
    const TimelineParse printed = parseTimeline(printer.out());
    ASSERT_FALSE(printed.error) << printed.error->message;
    ASSERT_EQ(printed.rows.size(), 40u);

    SimProcess sim({"drowsy", "--seed", "9", "--speed", "10", "--print-path", "--blinks"}, dir_.path());
    const auto path = sim.firstLine();
    ASSERT_TRUE(path) << sim.err();
    EXPECT_TRUE(path->starts_with("/dev/pts/")) << *path;
    EXPECT_FALSE(linkExists(port(1)));
    const int id = connect(*path);
    const auto seconds = readSeconds(id, 6);
    HL_FreeConnection(id);
    ASSERT_EQ(seconds.size(), 6u);
    // Each second streamed is the printed one, in order (the connection joins a little after the start).
    auto next = printed.rows.begin();
    for (const SecondValues& v : seconds) {
        next = std::find(next, printed.rows.end(), v);
        ASSERT_NE(next, printed.rows.end()) << "a streamed second that was not printed, or out of order";
        ++next;
    }
}

TEST_F(HeadsetSimE2eTest, ReplaySendsTheRecordingAsItIs) {
    std::vector<std::uint8_t> recording;
    std::vector<SecondValues> sent;
    for (int i = 0; i < 20; ++i) {
        for (int s = 0; s < 64; ++s) appendRawSamplePacket(recording, static_cast<std::int16_t>(i * 100 + s));
        sent.push_back({0, static_cast<std::uint8_t>(i), 50, {i, 1, 2, 3, 4, 5, 6, 7}});
        appendSecondPacket(recording, sent.back());
    }
    std::ofstream(dir_ / "recording.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(recording.data()), std::streamsize(recording.size()));
    // 11 KB at 5760 bytes a second and speed 2: one second per pass of the recording.
    SimProcess sim({"replay", "recording.bin", "--speed", "2", "--print-path", "--loop"}, dir_.path());
    const auto path = sim.firstLine();
    ASSERT_TRUE(path) << sim.err();
    const int id = connect(*path);
    const auto seconds = readSeconds(id, 25);
    HL_FreeConnection(id);
    ASSERT_EQ(seconds.size(), 25u);
    for (std::size_t k = 1; k < seconds.size(); ++k) EXPECT_EQ(seconds[k], sent[seconds[k].attention]) << k;
    for (std::size_t k = 1; k < seconds.size(); ++k)
        EXPECT_EQ(seconds[k].attention, (seconds[k - 1].attention + 1) % 20);
}

TEST_F(HeadsetSimE2eTest, RadioLossFallsSilentWithThePortOpen) {
    SimProcess sim({"radio-loss", "--after", "3", "--speed", "2", "--no-raw", "--port", "6"}, dir_.path());
    ASSERT_TRUE(waitFor([&] { return linkExists(port(6)); })) << sim.err();
    InFolder here(dir_.path());
    const int id = connect("COM6");
    std::vector<SecondValues> seconds;
    // Read for four seconds of wall time: eight seconds of timeline at speed 2.
    readSerialUntil(
        id,
        [&](const ReadPacket& p) {
            if (p.values) seconds.push_back(*p.values);
            return false;
        },
        4s);
    EXPECT_GE(seconds.size(), 1u);  // the first may go by while the port opens
    EXPECT_LE(seconds.size(), 3u);
    EXPECT_EQ(HL_ReadPackets(id, 1), -2);  // quiet, not broken
    EXPECT_TRUE(sim.running());
    EXPECT_NE(sim.err().find("the stream has ended"), std::string::npos);
    HL_FreeConnection(id);
}

TEST_F(HeadsetSimE2eTest, StopsCleanlyOnSignalsAndAfterItsDuration) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        SimProcess sim({"--port", "8"}, dir_.path());
        ASSERT_TRUE(waitFor([&] { return linkExists(port(8)); })) << sim.err();
        sim.sendSignal(signal);
        EXPECT_EQ(sim.waitExit(), 0);
        EXPECT_FALSE(linkExists(port(8)));
        EXPECT_FALSE(linkExists(dir_ / "ports/.COM8.lock"));
    }
    SimProcess timed({"mains", "--duration", "5", "--speed", "10", "--port", "8"}, dir_.path());
    EXPECT_EQ(timed.waitExit(), 0);
    EXPECT_FALSE(linkExists(port(8)));
}

TEST_F(HeadsetSimE2eTest, ReplacesTheLinkOfASimulatorThatWasKilled) {
    {
        SimProcess killed({"--port", "3"}, dir_.path());
        ASSERT_TRUE(waitFor([&] { return linkExists(port(3)); }));
        killed.sendSignal(SIGKILL);
        killed.waitExit();
    }
    ASSERT_TRUE(linkExists(port(3)));  // left behind
    SimProcess next({"--port", "3"}, dir_.path());
    ASSERT_TRUE(waitFor([&] { return next.err().find("ports/COM3 ->") != std::string::npos; })) << next.err();
    InFolder here(dir_.path());
    const int id = connect("COM3");
    EXPECT_EQ(readSeconds(id, 1).size(), 1u);
    HL_FreeConnection(id);
}

// Real time: 512 raw samples and one value packet a second, measured over ten seconds of wall time.
TEST_F(HeadsetSimE2eTest, PacesTheStreamAtRealTime) {
    SimProcess sim({"calm", "--print-path"}, dir_.path());
    const auto path = sim.firstLine();
    ASSERT_TRUE(path) << sim.err();
    const int id = connect(*path);
    long samples = 0, seconds = 0;
    std::optional<std::chrono::steady_clock::time_point> first;
    std::chrono::steady_clock::time_point last;
    readSerialUntil(
        id,
        [&](const ReadPacket& p) {
            const auto now = std::chrono::steady_clock::now();
            if (!p.raw) {
                seconds += p.values ? 1 : 0;
                return false;
            }
            if (!first) first = now;
            ++samples;
            last = now;
            return now - *first >= 10s;
        },
        40s);
    HL_FreeConnection(id);
    ASSERT_TRUE(first);
    const double elapsed = std::chrono::duration<double>(last - *first).count();
    const double rate = (samples - 1) / elapsed;
    std::cout << "paced " << samples << " samples and " << seconds << " value packets in " << elapsed << " s: " << rate
              << " samples/s\n";
    RecordProperty("samples_per_second", std::to_string(rate));
    EXPECT_NEAR(rate, 512.0, 512.0 * 0.05);
    EXPECT_NEAR(double(seconds), elapsed, 2.0);
}

}  // namespace
}  // namespace headsetsim::tools_test

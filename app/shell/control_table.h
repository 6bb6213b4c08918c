// Every control of the main window: number, kind, text, place at creation and radio group.
// The window creates its controls from this table, in this order.
#pragma once

#include <vector>

namespace stillpoint {

enum class ControlKind { PushButton, GroupBox, RadioButton, CheckBox, Text };

// The seven radio groups; clicking a radio button unchecks the others of its group only.
enum class RadioGroup : int {
    None = 0,
    Threshold,
    SoundCondition,
    SoundKind,
    Averaging,
    Timer,
    StopLevel,
    StopWindow,
};

struct ControlDef {
    int id;
    ControlKind kind;
    const char* text;  // UTF-8
    int x, y, w, h;    // client coordinates at creation
    RadioGroup group = RadioGroup::None;
    bool rightAligned = false;
    bool red = false;  // text drawn in red on white
};

const std::vector<ControlDef>& controlTable();

// The name of a radio group, for assistive technology.
const char* radioGroupName(RadioGroup group);

}  // namespace stillpoint

// The window's way to the headset (HeadsetConnector, declared by the program shell) served by the
// headset control. Header only, so the headset library itself stays free of the shell; whoever
// includes it sees the shell's headers (the program and its end-to-end tests).
#pragma once

#include "headset_connector.h"
#include "headset_subsystem.h"

namespace stillpoint {

class HeadsetConnectorAdapter final : public HeadsetConnector {
public:
    explicit HeadsetConnectorAdapter(HeadsetSubsystem& headset) : headset_(headset) {}
    bool connectHeadset() override { return headset_.connectHeadset(); }
    bool readerRunning() const override { return headset_.readerRunning(); }

private:
    HeadsetSubsystem& headset_;
};

}  // namespace stillpoint

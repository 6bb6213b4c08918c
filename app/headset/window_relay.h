// Hands the headset control's requests on to the main window, which exists only after the headset
// control has been made (the window is built with the headset control in hand). Requests made
// before attach() or after detach() go nowhere, as requests for a window that does not exist.
#pragma once

#include <atomic>
#include <string>

#include "session_ports.h"

namespace stillpoint {

class WindowRelay final : public UiRequests, public Display {
public:
    void attach(UiRequests& ui, Display& display) {
        display_ = &display;
        ui_ = &ui;
    }
    void detach() {
        ui_ = nullptr;
        display_ = nullptr;
    }

    void postSetText(int controlId, std::string utf8Text) override {
        if (UiRequests* ui = ui_.load()) ui->postSetText(controlId, std::move(utf8Text));
    }
    void postEnableControl(int controlId, bool enable) override {
        if (UiRequests* ui = ui_.load()) ui->postEnableControl(controlId, enable);
    }
    void postClickStop() override {
        if (UiRequests* ui = ui_.load()) ui->postClickStop();
    }
    void showPicture(PictureSlot slot, std::string relativePath) override {
        if (Display* d = display_.load()) d->showPicture(slot, std::move(relativePath));
    }
    void clearHeadsetPicture() override {
        if (Display* d = display_.load()) d->clearHeadsetPicture();
    }
    void showThresholdIndicator(bool reached) override {
        if (Display* d = display_.load()) d->showThresholdIndicator(reached);
    }
    void requestChartRedraw() override {
        if (Display* d = display_.load()) d->requestChartRedraw();
    }
    void requestFullChartRedraw() override {
        if (Display* d = display_.load()) d->requestFullChartRedraw();
    }

private:
    std::atomic<UiRequests*> ui_{nullptr};
    std::atomic<Display*> display_{nullptr};
};

}  // namespace stillpoint

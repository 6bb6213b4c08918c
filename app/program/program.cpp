/*
 * Builds the program's parts, connects them and takes them down again. The constructor goes in
 * order of need: state, clock and sound first, then headset, journal and window, then the session
 * core that uses them all. Services can be handed in through the options; several of those left
 * out are replaced by objects owned here. Parts that need each other are built first and joined by
 * later attach calls. shutdown() stops the parts and also runs from the destructor.
 */
#include "program.h"

#include "bluez_link_provider.h"
#include "headset_subsystem.h"
#include "headset_window.h"
#include "journal_recorder.h"
#include "journal_store.h"
#include "main_window.h"
#include "qt_sound_output.h"
#include "sound_thread.h"
#include "system_session_clock.h"

namespace stillpoint {

Program::Program(ProgramOptions options) {
    // 1. The shared record, the clock and the sound output.
    if (options.state == nullptr) ownState_ = std::make_unique<ProgramState>();
    // Only the pointer is kept for an object handed in, so the caller must keep it alive as long
    // as this Program uses it.
    state_ = options.state != nullptr ? options.state : ownState_.get();
    if (options.clock == nullptr) ownClock_ = std::make_unique<SystemSessionClock>();
    clock_ = options.clock != nullptr ? options.clock : ownClock_.get();
    QtSoundOutput* soundCard = nullptr;
    if (options.sound == nullptr) {
        auto card = std::make_unique<QtSoundOutput>();
        // Stays null when a sound output was handed in, so the volume is read and saved below only
        // for the card made here.
        soundCard = card.get();
        ownSound_ = std::move(card);
    }
    sound_ = options.sound != nullptr ? options.sound : ownSound_.get();

    // 2. The headset subsystem, and the client of the Bluetooth service for a Bluetooth headset.
    std::function<void(QWidget*)> openHeadsetWindow = options.openHeadsetWindow;
    if (options.headsetSubsystem) {
        headsetSubsystem_ = std::make_unique<HeadsetSubsystem>(*state_, *clock_);
        if (options.bluetooth) {
            bluetooth_ = std::make_unique<bluez::BluezLinkProvider>();
            headsetSubsystem_->setBluetoothLinkProvider(bluetooth_.get());
            // An opener given in the options wins over the Bluetooth one. The choice must be made
            // before the window is built, because the function is moved into it.
            if (!openHeadsetWindow) openHeadsetWindow = [](QWidget* parent) { bluez::openHeadsetWindow(parent); };
        }
    }

    // 3. The practice journal.
    recorder_ = options.recorder;
    journal::Writer* journalWriter = options.journalWriter;
    // The program's own journal replaces both the recorder and the writer from the options, so
    // that the two belong to the same journal.
    if (options.journal) {
        journal_ = std::make_unique<journal::JournalRecorder>(journal::kJournalFileName);
        recorder_ = journal_.get();
        journalWriter = &journal_->writer();
    }

    // 4. The threshold sound's thread; the volume the sound card had, restored at Exit.
    if (options.soundThread) {
        soundThread_ = std::make_unique<SoundThread>(*state_, *sound_);
        soundThread_->start();
    }
    if (soundCard != nullptr) {
        const std::uint32_t volume = soundCard->volume();
        // Puts the same volume in both 16-bit halves: 0x1234 becomes 0x12341234.
        state_->savedVolume = (volume << 16) | volume;
    }

    // 5. The algorithm library.
    algoLoad_ = loadAlgoLibrary(state_->algoEntry,
                                options.algoCandidates.empty() ? algoLibraryCandidates() : options.algoCandidates);

    // 6, 7. The settings writer and the window.
    window_ = std::make_unique<MainWindow>(WindowServices{.state = state_,
                                                          .sound = sound_,
                                                          .algoBinding = algoLoad_.binding,
                                                          .settingsWriter = &settingsWriter_,
                                                          .journalWriter = journalWriter,
                                                          .openHeadsetWindow = std::move(openHeadsetWindow)});
    // The window stands in for whichever of the two was not given, so it has to exist by now.
    UiRequests& ui = options.ui != nullptr ? *options.ui : *window_;
    Display& display = options.display != nullptr ? *options.display : *window_;

    // 8. The session core. Sessions on the control's own thread take the library's events through the
    // relay's thread, so the handler's pauses never hold the library; inline they sleep.
    HeadsetConnector* connector = options.connector;
    HeadsetControl* headset = options.headset;
    if (headsetSubsystem_) {
        connector = headsetSubsystem_.get();
        headset = &headsetSubsystem_->control();
    }
    if (connector == nullptr) {
        ownConnector_ = std::make_unique<NoHeadsetConnector>(*state_, *window_);
        connector = ownConnector_.get();
    }
    if (headset == nullptr) {
        ownHeadset_ = std::make_unique<NoHeadsetControl>(*state_);
        headset = ownHeadset_.get();
    }
    relay_ = std::make_unique<EventRelay>(*clock_, options.sessionMode == TaskRunner::Mode::OwnThread
                                                       ? EventRelay::Mode::OwnThread
                                                       : EventRelay::Mode::Inline);
    control_ = std::make_unique<SessionControl>(
        SessionControlServices{*state_, ui, display, *sound_, *clock_, *connector, *headset, recorder_, relay_.get()},
        options.sessionMode);
    eventHandler_ = std::make_unique<SessionEventHandler>(
        *state_, SessionPorts{ui, display, *sound_, *headset, *clock_, control_.get(), recorder_, relay_.get()});
    registration_ = std::make_unique<EventHandlerRegistration>(*eventHandler_);
    // Set afterwards because of a circle: the handler needs the control, the registration needs
    // the handler, and the control needs the registration's user data.
    control_->setCallbackUserData(registration_->userData());

    // 9. The window given the session; the headset and the journal given the window.
    window_->attachSession(WindowSession{.control = control_.get(), .relay = relay_.get(), .headset = headset});
    // Waits until the control exists, and comes before the watchdog is started, so the subsystem
    // has its partners by then.
    if (headsetSubsystem_) headsetSubsystem_->attach(ui, display, *control_, recorder_);
    if (journal_) journal_->attach(window_.get());

    // 10. The signal watchdog.
    if (headsetSubsystem_) headsetSubsystem_->startWatchdog();
}

Program::~Program() { shutdown(); }

void Program::show() {
    window_->show();
    window_->applyOuterGeometry();
}

void Program::shutdown() {
    // Makes a second call do nothing, as when the destructor runs after an explicit shutdown.
    if (shutDown_) return;
    shutDown_ = true;
    // The window goes first, while the parts it was given still exist. The headset subsystem stops
    // before the journal because it was handed the recorder, and the recorder lets go of the
    // window before it is stopped itself.
    window_->shutdown();
    if (headsetSubsystem_) headsetSubsystem_->shutdown();
    if (journal_) {
        journal_->attach(nullptr);
        journal_->stop();
    }
    if (soundThread_) soundThread_->stop();
}

}  // namespace stillpoint

#include "call_gate.h"

#include <atomic>

#include "QmxCalcDll.h"
#include "callback_registration.h"
#include "library_clock.h"
#include "library_state.h"

namespace qmx {
namespace {

std::atomic<int> callsInside{0};

}  // namespace

// Sequentially consistent on both sides: either the caller sees the flag cleared, or Uninit sees the
// caller counted.
ExportedCall::ExportedCall() {
    callsInside.fetch_add(1);
    admitted_ = library.initialised.load();
    if (!admitted_) callsInside.fetch_sub(1);
}

ExportedCall::~ExportedCall() {
    if (admitted_) callsInside.fetch_sub(1);
}

int ExportedCall::refusal() const {
    if (!admitted_) return QMX_RET_NOT_INIT;
    return hasCallback() ? QMX_RET_OK : QMX_RET_NO_CALLBACK;
}

void closeCallGate() {
    library.initialised.store(false);
    while (callsInside.load() != 0) sleepMs(1);
}

}  // namespace qmx

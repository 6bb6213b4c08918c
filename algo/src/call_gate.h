// Admission of exported calls, so that QMX_SIG_Uninit never pulls the state lock or a list from under a
// call that is still inside the library.
//
// A call enters by constructing an ExportedCall: it is admitted while the library is initialised and
// counted until it leaves. QMX_SIG_Uninit first clears the initialised flag, so calls arriving from then on
// are refused (they answer QMX_RET_NOT_INIT), and then waits until every admitted call has left.
#pragma once

namespace qmx {

class ExportedCall {
public:
    ExportedCall();
    ~ExportedCall();
    bool admitted() const { return admitted_; }
    // For calls that need a registered callback: QMX_RET_OK when the call may go on, otherwise its
    // answer (QMX_RET_NOT_INIT when not admitted, QMX_RET_NO_CALLBACK without a callback).
    int refusal() const;
    ExportedCall(const ExportedCall&) = delete;
    ExportedCall& operator=(const ExportedCall&) = delete;

private:
    bool admitted_;
};

// Clears the initialised flag and waits until no admitted call is inside the library.
void closeCallGate();

}  // namespace qmx

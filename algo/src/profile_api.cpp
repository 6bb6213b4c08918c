// QMX_SIG_Profile: save, delete, list and select user profiles. A change of the active profile stops a
// running analysis with reason 2.
#include <algorithm>

#include "QmxCalcDll.h"
#include "call_gate.h"
#include "events.h"
#include "library_state.h"
#include "profiles.h"

namespace qmx {
namespace {

// Save and delete: every non-null entry below count.
template <typename Apply>
int forEachEntry(QmxProfile*** profiles, const int* count, Apply apply) {
    if (count == nullptr || *count == 0 || (*count > 0 && (profiles == nullptr || *profiles == nullptr)))
        return QMX_RET_BAD_ARG;
    for (int i = 0; i < *count; ++i)  // a negative count does nothing
        if ((*profiles)[i] != nullptr) apply(*(*profiles)[i]);
    return QMX_RET_OK;
}

// Save refuses the whole call, before anything is written, when one record could rewrite other entries.
bool allStorable(QmxProfile*** profiles, const int* count) {
    if (count == nullptr || profiles == nullptr || *profiles == nullptr)
        return true;  // the argument checks answer these
    for (int i = 0; i < *count; ++i)
        if ((*profiles)[i] != nullptr && !isStorableProfile(*(*profiles)[i])) return false;
    return true;
}

int save(QmxProfile*** profiles, const int* count, bool& changed) {
    if (!allStorable(profiles, count)) return QMX_RET_BAD_ARG;
    int32_t activeId = 0;
    const bool active = activeProfileId(&activeId);
    return forEachEntry(profiles, count, [&](const QmxProfile& profile) {
        if (!active) return;  // a save while no profile is active writes nothing
        if (profile.id == activeId) changed = true;
        writeProfile(&profile);
    });
}

int remove(QmxProfile*** profiles, const int* count, bool& changed) {
    return forEachEntry(profiles, count, [&](const QmxProfile& profile) {
        int32_t activeId = 0;
        if (activeProfileId(&activeId) && activeId == profile.id) changed = true;
        deleteProfile(profile.id);
    });
}

int list(QmxProfile*** profiles, int* count) {
    if (profiles == nullptr || *profiles == nullptr) {
        if (count == nullptr) return QMX_RET_BAD_ARG;
        *count = storedProfileCount();
        return QMX_RET_OK;
    }
    if (count == nullptr || *count == 0) return QMX_RET_BAD_ARG;
    if (*count < 0) return QMX_RET_OK;
    const int copied = std::min(*count, storedProfileCount());
    *count = copyStoredProfiles(*profiles, copied);
    return QMX_RET_OK;
}

int select(QmxProfile*** profiles, const int* count, bool& changed) {
    if (count == nullptr || *count != 1 || profiles == nullptr || *profiles == nullptr || (*profiles)[0] == nullptr)
        return QMX_RET_BAD_ARG;
    const int32_t id = (*profiles)[0]->id;
    int32_t activeId = 0;
    if (activeProfileId(&activeId) && activeId == id) return QMX_RET_OK;
    if (selectProfile(id) != QMX_RET_OK) return QMX_RET_BAD_ARG;
    changed = true;
    return QMX_RET_OK;
}

}  // namespace
}  // namespace qmx

extern "C" QMX_API int QMX_SIG_Profile(int operation, QmxProfile*** profiles, int* count) {
    using namespace qmx;
    ExportedCall call;
    if (const int refused = call.refusal()) return refused;
    awaitEventRoom();
    bool changed = false;
    int result = QMX_RET_OK;
    {
        StateLock lock;
        switch (operation) {
            case QMX_PROFILE_SAVE: result = save(profiles, count, changed); break;
            case QMX_PROFILE_DELETE: result = remove(profiles, count, changed); break;
            case QMX_PROFILE_LIST: result = list(profiles, count); break;
            case QMX_PROFILE_SELECT: result = select(profiles, count, changed); break;
            default: break;
        }
    }
    if (changed) internalStop(QMX_REASON_PROFILE);
    return result;
}

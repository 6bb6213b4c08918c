// User profiles and the configuration store in "config.ini" of the directory given to QMX_SIG_Init.
//
// The key=value store of the analysis library plugs in behind these routines (configuration path, stored
// profiles, the "settings" section). Until it does, nothing is stored: the store holds no profiles, saves
// and deletions write nothing, and the active profile is kept in memory only.
// Every routine but the first two runs under the state lock.
#pragma once

#include <cstdint>

#include "QmxCalcDll.h"

namespace qmx {

// At Init: keeps the path of the configuration file. QMX_RET_NO_MEMORY when it cannot be kept.
int prepareConfigurationStore(const char* directory);
// At Uninit: forgets the path and drops the active profile.
void releaseConfigurationStore();
// The path kept at Init, or null.
const char* configurationPath();

// Writes the record into its "user-<id>" section. QMX_RET_BAD_ARG for a null record.
int writeProfile(const QmxProfile* profile);
// Removes the profile's section; when it is the active profile, selects -1 first.
void deleteProfile(int32_t id);
// A negative id drops the active profile; any other loads that profile and makes it the active one.
// Records the id under "settings". QMX_RET_OK, or QMX_RET_FAIL when the selection failed.
int selectProfile(int32_t id);
// The active profile's id, when there is one.
bool activeProfileId(int32_t* id);
// The number of stored profiles, and copies of the first count of them, in file order.
int storedProfileCount();
int copyStoredProfiles(QmxProfile* const* records, int count);

} // namespace qmx

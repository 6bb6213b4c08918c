// User profiles and the configuration store in "config.ini" of the directory given to QMX_SIG_Init.
//
// The profile store of the analysis core keeps the profiles and the active profile in the file's
// key=value text; the file is read and replaced through the file pool (pooled_config_file.h).
// Every routine but the first three runs under the state lock.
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

// False when the record's name or dob is too long, not terminated, or holds a line break, '[', ']' or
// '=': written to the file, such text could rewrite other profiles or settings.
bool isStorableProfile(const QmxProfile& profile);
// Writes the record into its "user-<id>" section (while a profile is active). QMX_RET_BAD_ARG for a null
// or unstorable record, QMX_RET_NO_MEMORY without memory; a write that fails is not reported.
int writeProfile(const QmxProfile* profile);
// Removes the profile's section; when it is the active profile, selects -1 first.
void deleteProfile(int32_t id);
// A negative id drops the active profile; any other loads that profile and makes it the active one.
// Records the id under "settings". QMX_RET_OK, or QMX_RET_FAIL when the selection failed (then nothing
// changed).
int selectProfile(int32_t id);
// The active profile's id, when there is one.
bool activeProfileId(int32_t* id);
// The number of stored profiles, and copies of the first count of them, in file order (answers the number
// copied).
int storedProfileCount();
int copyStoredProfiles(QmxProfile* const* records, int count);

}  // namespace qmx

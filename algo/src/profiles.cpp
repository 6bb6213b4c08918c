/*
 * Translates between the fixed-size QmxProfile records of the interface and the string-based
 * profiles of the analysis core, and passes the operations on to one ProfileStore. The store and
 * its file object live in a single heap object, made at Init and deleted at Uninit; while it is
 * absent, the operations on stored profiles answer failure, zero or nothing. Memory exhaustion is
 * caught here and does not reach the callers as an exception.
 */
#include "profiles.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "analysis/profile_store.h"
#include "config_path.h"
#include "pooled_config_file.h"

namespace qmx {
namespace {

// Each array holds the store's longest text plus its zero. With a larger array, an unterminated
// field would no longer be exactly one byte too long; with a smaller one, copyField would cut
// stored texts.
static_assert(sizeof(QmxProfile::name) == analysis::kProfileNameLength + 1);
static_assert(sizeof(QmxProfile::dob) == analysis::kProfileDobLength + 1);

// Members are initialised in declaration order, so file must stay ahead of profiles, which is
// built on it.
struct ConfigurationStore {
    explicit ConfigurationStore(std::string path) : file(std::move(path)) {}
    PooledConfigFile file;
    analysis::ProfileStore profiles{file};
};

ConfigurationStore* store = nullptr;  // from Init to Uninit; used under the state lock

// A field of the record as text: up to its terminating zero, or the whole field when it has none (which
// makes it one byte too long to store).
template <std::size_t N>
std::string fieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

analysis::Profile fromRecord(const QmxProfile& record) {
    analysis::Profile p;
    p.id = record.id;
    p.name = fieldText(record.name);
    p.dob = fieldText(record.dob);
    p.height = record.height;
    p.weight = record.weight;
    p.gender = record.gender;
    return p;
}

// Cuts the text to N - 1 bytes so that the zero fits: in a field of 4 bytes, "abcdef" becomes
// "abc".
template <std::size_t N>
void copyField(char (&field)[N], const std::string& text) {
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

QmxProfile toRecord(const analysis::Profile& profile) {
    QmxProfile record{};
    record.id = profile.id;
    copyField(record.name, profile.name);
    copyField(record.dob, profile.dob);
    record.height = profile.height;
    record.weight = profile.weight;
    record.gender = profile.gender;
    return record;
}

}  // namespace

int prepareConfigurationStore(const char* directory) {
    // A repeated Init drops the earlier store first, together with its active profile. If the
    // allocation below fails, store therefore stays null instead of pointing at the old one.
    releaseConfigurationStore();
    try {
        store = new ConfigurationStore(configFilePath(directory));
    } catch (const std::bad_alloc&) {
        return QMX_RET_NO_MEMORY;
    }
    return QMX_RET_OK;
}

void releaseConfigurationStore() {
    delete store;
    // Null tells the other routines that there is no store, and lets a second release pass as a
    // delete of null.
    store = nullptr;
}

// The pointer refers to the store's own string, so it must not be used after
// releaseConfigurationStore().
const char* configurationPath() { return store != nullptr ? store->file.path().c_str() : nullptr; }

bool isStorableProfile(const QmxProfile& profile) {
    try {
        return analysis::isStorable(fromRecord(profile));
    } catch (const std::bad_alloc&) {
        // A record that could not be checked for lack of memory counts as unstorable, so a save is
        // refused rather than let through unchecked.
        return false;
    }
}

int writeProfile(const QmxProfile* profile) {
    if (profile == nullptr) return QMX_RET_BAD_ARG;
    if (store == nullptr) return QMX_RET_FAIL;
    try {
        const analysis::Profile p = fromRecord(*profile);
        const auto outcome = store->profiles.save(std::span(&p, 1));
        return outcome.result == analysis::ProfileStore::Result::Refused ? QMX_RET_BAD_ARG : QMX_RET_OK;
    } catch (const std::bad_alloc&) {
        return QMX_RET_NO_MEMORY;
    }
}

void deleteProfile(int32_t id) {
    if (store == nullptr) return;
    try {
        store->profiles.remove(std::span(&id, 1));
    } catch (const std::bad_alloc&) {
    }
}

int selectProfile(int32_t id) {
    if (store == nullptr) return QMX_RET_FAIL;
    try {
        return store->profiles.select(id).result == analysis::ProfileStore::Result::Ok ? QMX_RET_OK : QMX_RET_FAIL;
    } catch (const std::bad_alloc&) {
        return QMX_RET_FAIL;
    }
}

// Writes *id only when it answers true; callers must test the answer before they use the id.
bool activeProfileId(int32_t* id) {
    if (store == nullptr || !store->profiles.active()) return false;
    *id = store->profiles.active()->id;
    return true;
}

int storedProfileCount() {
    if (store == nullptr) return 0;
    try {
        return static_cast<int>(store->profiles.stored().size());
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int copyStoredProfiles(QmxProfile* const* records, int count) {
    if (store == nullptr || records == nullptr || count <= 0) return 0;
    try {
        const std::vector<analysis::Profile> stored = store->profiles.stored();
        // The list is read afresh, so the number may differ from an earlier storedProfileCount();
        // the smaller one wins: count 5 with 3 stored copies 3. A null entry is skipped, yet it
        // uses up its profile and is included in the answer.
        const int copied = std::min(count, static_cast<int>(stored.size()));
        for (int i = 0; i < copied; ++i)
            if (records[i] != nullptr) *records[i] = toRecord(stored[static_cast<std::size_t>(i)]);
        return copied;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // namespace qmx

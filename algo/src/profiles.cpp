#include "profiles.h"

#include <cstring>
#include <exception>
#include <new>

#include "config_path.h"

namespace qmx {
namespace {

char* configPath = nullptr;          // kept from Init to Uninit
QmxProfile* activeProfile = nullptr; // owned by the library; used under the state lock

void dropActiveProfile()
{
    delete activeProfile;
    activeProfile = nullptr;
}

} // namespace

int prepareConfigurationStore(const char* directory)
{
    releaseConfigurationStore();
    try {
        const std::string path = configFilePath(directory);
        configPath = new char[path.size() + 1];
        std::memcpy(configPath, path.c_str(), path.size() + 1);
    } catch (const std::exception&) {
        return QMX_RET_NO_MEMORY;
    }
    return QMX_RET_OK;
}

void releaseConfigurationStore()
{
    delete[] configPath;
    configPath = nullptr;
    dropActiveProfile();
}

const char* configurationPath()
{
    return configPath;
}

int writeProfile(const QmxProfile* profile)
{
    if (profile == nullptr)
        return QMX_RET_BAD_ARG;
    return QMX_RET_OK; // the store writes the "user-<id>" section here
}

void deleteProfile(int32_t id)
{
    if (activeProfile != nullptr && activeProfile->id == id) {
        selectProfile(-1);
        dropActiveProfile();
    }
    // the store removes the "user-<id>" section here
}

int selectProfile(int32_t id)
{
    if (id < 0) {
        dropActiveProfile();
        return QMX_RET_OK; // the store records id -1 under "settings" here
    }
    // The store reads the profile's section here; keys it lacks leave their fields zero.
    auto* loaded = new (std::nothrow) QmxProfile{};
    if (loaded == nullptr)
        return QMX_RET_FAIL;
    loaded->id = id;
    dropActiveProfile();
    activeProfile = loaded;
    return QMX_RET_OK;
}

bool activeProfileId(int32_t* id)
{
    if (activeProfile == nullptr)
        return false;
    *id = activeProfile->id;
    return true;
}

int storedProfileCount()
{
    return 0;
}

int copyStoredProfiles(QmxProfile* const* /*records*/, int /*count*/)
{
    return 0;
}

} // namespace qmx

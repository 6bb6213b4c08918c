#include "bluez_types.h"

#include <mutex>

namespace stillpoint::bluez {

void registerTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<InterfaceMap>();
        qDBusRegisterMetaType<ManagedObjects>();
    });
}

}  // namespace stillpoint::bluez

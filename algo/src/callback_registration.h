// The host's event callback and the user data registered beside it.
#pragma once

#include <cstdint>

#include "QmxCalcDll.h"

namespace qmx {

struct Registration {
    QmxEventCallback callback = nullptr;
    int32_t userData = 0;
};

// Both values change together; readers always see a matching pair.
void storeRegistration(QmxEventCallback callback, int32_t userData);
void clearRegistration();
Registration currentRegistration();
bool hasCallback();

}  // namespace qmx

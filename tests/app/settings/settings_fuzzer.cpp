// Fuzzes the settings reader: any file contents must load to valid settings whose saved codes
// read back to the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "settings_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stillpoint;
    // applySettings sets every settings field, so the records are reused from input to input.
    static const auto state = std::make_unique<ProgramState>();
    static const auto again = std::make_unique<ProgramState>();
    state->settingsText = settingsTextFromContents(std::string_view(reinterpret_cast<const char*>(data), size));
    if (state->settingsText[kSettingsLength] != '\0') {
        std::abort();
    }
    applySettings(*state);
    const std::string saved(storeSettingsIntoText(*state));
    if (saved.size() != kSettingsLength || saved.find_first_not_of("0123456789") != std::string::npos) {
        std::abort();
    }
    again->settingsText = settingsTextFromContents(saved);
    applySettings(*again);
    if (std::string(storeSettingsIntoText(*again)) != saved) {
        std::abort();
    }
    return 0;
}

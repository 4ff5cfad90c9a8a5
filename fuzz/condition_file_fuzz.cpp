// libFuzzer target for the condition-file reader: no crash, no hang, and what reads fine
// survives being written and read again.
#include "condition_file_property.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string fault = tarn::fuzz::conditionFileRoundTripFault(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (!fault.empty()) {
        std::fprintf(stderr, "condition file round trip: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}

#include "core/program.h"

namespace tarn {

DateTime Program::now() const
{
    return localDateTimeFromSeconds(clock.nowSeconds()).value_or(DateTime{});
}

} // namespace tarn

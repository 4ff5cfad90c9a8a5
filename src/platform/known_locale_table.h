#pragma once

#include <cstddef>
#include <cstdint>

// The table of locales whose formats the program knows, checked in as known_locale_table.cpp and
// written from Qt by tools/known_locale_table_generator, run by hand. It holds integers and
// one text only, so that loading a position-independent program relocates nothing in it: each
// text is an offset into `text`, where it ends with a NUL.
namespace tarn::known_locales {

struct Formats {
    std::uint32_t shortDate;
    std::uint32_t longTime;
    std::uint32_t amText;
    std::uint32_t pmText;
    char decimalPoint;
};

struct Name {
    std::uint32_t name;    // an environment's value, exactly as spelt there ("de_DE.UTF-8")
    std::uint32_t formats; // index into `formats`
};

extern const char text[];
extern const Formats formats[];
extern const Name names[]; // sorted bytewise by name
extern const std::size_t nameCount;

} // namespace tarn::known_locales

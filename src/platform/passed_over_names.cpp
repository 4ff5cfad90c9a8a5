/*
 * Judges names by their text alone, without looking at the disk. A yes from isVolumeTopName
 * therefore counts only together with knowledge of the folder, which listedNameOf asks its caller
 * for.
 */
#include "platform/passed_over_names.h"

#include <cctype>

namespace tarn {

namespace {

// `upper` must be given in capitals, since only `name` is folded. The cast keeps bytes above 0x7F
// from reaching toupper as negative numbers.
bool equalsIgnoringAsciiCase(std::string_view name, std::string_view upper)
{
    if (name.size() != upper.size())
        return false;
    for (std::size_t at = 0; at < name.size(); ++at) {
        if (std::toupper(static_cast<unsigned char>(name[at])) != upper[at])
            return false;
    }
    return true;
}

// One or more decimal digits and nothing else.
bool isNumber(std::string_view text)
{
    if (text.empty() || text.size() > 20)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

bool isAlwaysPassedOver(std::string_view name)
{
    if (name == "." || name == "..")
        return true;
    return isOwnTemporaryName(name);
}

bool isVolumeTopName(std::string_view name)
{
    constexpr std::string_view kUserTrash = ".Trash-";
    if (name == ".Trash" || name == "lost+found")
        return true;
    if (equalsIgnoringAsciiCase(name, "RECYCLED") || equalsIgnoringAsciiCase(name, "RECYCLER"))
        return true;
    // ".Trash-1000" passes; ".Trash-" and ".Trash-old" do not, as at least one digit and nothing
    // else must follow.
    return name.substr(0, kUserTrash.size()) == kUserTrash && isNumber(name.substr(kUserTrash.size()));
}

bool isSwapFileName(std::string_view name)
{
    return equalsIgnoringAsciiCase(name, "WIN386.SWP") || equalsIgnoringAsciiCase(name, "PAGEFILE.SYS");
}

} // namespace tarn

#pragma once

#include "platform/own_temporaries.h"

#include <cstdint>
#include <string_view>

namespace tarn {

// The one rule for the names that no walk, count, listing or removal takes as an entry of the
// tree. Hidden dot files are entries like any other: only these are passed over.

// How a listing takes a name.
enum class ListedName : std::uint8_t {
    Entry,          // an entry of the tree like any other
    OwnTemporary,   // the program's own temporary: listed (a leftover is removed, a probe found), no entry
    PassedOver,     // not listed at all
};

// The one rule every listing of a tree applies, whoever reads the folder: "." and "..", the
// program's own temporaries, and at the top of a volume its trash folders, lost+found and the
// recycle bins. `folderIsVolumeTop` is asked only when one of those rare names turns up.
template <class IsVolumeTop>
[[nodiscard]] ListedName listedNameOf(std::string_view name, IsVolumeTop&& folderIsVolumeTop);

// "." and ".." and the program's own temporaries.
[[nodiscard]] bool isAlwaysPassedOver(std::string_view name);

// The names that the system keeps at the top of a volume (its trash folders and lost+found, and
// the recycle bins of Windows, RECYCLED and RECYCLER in any case): passed over only there, copied
// like any other name below it (a source tree's "recycler" package is the user's data).
[[nodiscard]] bool isVolumeTopName(std::string_view name);

// The swap files of Windows, WIN386.SWP and PAGEFILE.SYS, in any case: an entry of that very
// name is never copied. A longer name or a folder that merely holds those letters is.
[[nodiscard]] bool isSwapFileName(std::string_view name);

template <class IsVolumeTop>
ListedName listedNameOf(std::string_view name, IsVolumeTop&& folderIsVolumeTop)
{
    if (isAlwaysPassedOver(name))
        return isOwnTemporaryName(name) ? ListedName::OwnTemporary : ListedName::PassedOver;
    if (isVolumeTopName(name) && folderIsVolumeTop())
        return ListedName::PassedOver;
    return ListedName::Entry;
}

} // namespace tarn

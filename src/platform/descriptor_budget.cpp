#include "platform/descriptor_budget.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>

namespace tarn {

namespace {

// Where the process's open descriptors cannot be listed: as many as a program of this kind has
// open in the middle of a run.
constexpr int kAssumedOpen = 16;

int descriptorsOpen()
{
    DIR* listing = ::opendir("/proc/self/fd");
    if (listing == nullptr)
        return kAssumedOpen;
    int open = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] != '.')
            ++open;
    }
    ::closedir(listing);
    return std::max(0, open - 1);   // the listing's own
}

int besideTheWalk(int spare)
{
    return std::max(0, spare - kDescriptorsForTheWalk);
}

} // namespace

int descriptorsToSpare()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
        || limit.rlim_cur >= INT_MAX / 2)
        return INT_MAX / 2;
    return std::max(0, static_cast<int>(limit.rlim_cur) - descriptorsOpen());
}

int copiesInFlightFor(int spare)
{
    return std::min(kMostCopiesInFlight, besideTheWalk(spare) / kDescriptorsPerCopy);
}

int listingThreadsFor(int spare)
{
    return std::max(1, besideTheWalk(spare) / kDescriptorsPerListingThread);
}

int readAheadDepthFor(int spare)
{
    const int left = besideTheWalk(spare) - kMostCopiesInFlight * kDescriptorsPerCopy - 1;
    return left < 2 ? -1 : left / 2 - 1;
}

} // namespace tarn
